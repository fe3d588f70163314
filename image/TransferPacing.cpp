// Transfer pacing: the 10 ms tick that sends the image page by page.
#include "app/Main.h"

namespace quillon {

void TForm1::Timer4Timer() {}

}  // namespace quillon
