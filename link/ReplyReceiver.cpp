// The reply receiver: collects the device's reply lines and acts on them.
#include "app/Main.h"

namespace quillon {

void TForm1::ComPort1RxChar() {}

}  // namespace quillon
