// The upgrade sequencer and the actions that start an upgrade.
#include "app/Main.h"

namespace quillon {

void TForm1::Button4Click() {}
void TForm1::GreenClick() {}
void TForm1::RedClick() {}
void TForm1::Button6Click() {}
void TForm1::Button7Click() {}
void TForm1::Timer1Timer() {}
void TForm1::RunFinishActions() {}

}  // namespace quillon
