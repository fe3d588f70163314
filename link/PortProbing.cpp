// Port discovery and probing.
#include "app/Main.h"

namespace quillon {

void TForm1::Button2Click() {}
void TForm1::Button3Click() {}
void TForm1::Timer2Timer() {}

}  // namespace quillon
