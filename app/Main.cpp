#include "app/Main.h"

#include <exception>

namespace quillon {

TForm1::TForm1(Platform& platform, std::vector<std::string> params)
    : Timer1(platform.NewTimer()),
      Timer2(platform.NewTimer()),
      Timer4(platform.NewTimer()),
      ComPort1(platform.NewSerialPort()),
      platform_(platform),
      params_(std::move(params))
{
    Timer1->SetInterval(500);
    Timer2->SetInterval(1000);
    Timer4->SetInterval(10);
    Timer1->OnTimer = [this] { Dispatch(&TForm1::Timer1Timer); };
    Timer2->OnTimer = [this] { Dispatch(&TForm1::Timer2Timer); };
    Timer4->OnTimer = [this] { Dispatch(&TForm1::Timer4Timer); };
    ComPort1->OnRxChar = [this] { Dispatch(&TForm1::ComPort1RxChar); };
    ComPort1->OnLost = [this](const PortError& failure) {
        RecordFailure(&failure);
        platform_.ShowException(failure.what());
        if (EventHandled) EventHandled();
    };
    Timer4->SetEnabled(true);  // the pacing tick runs for the whole life of the window
}

TForm1::~TForm1()
{
    // Closing the window closes the port without the finish command.
    Timer1->OnTimer = nullptr;
    Timer2->OnTimer = nullptr;
    Timer4->OnTimer = nullptr;
    ComPort1->OnRxChar = nullptr;
    ComPort1->OnLost = nullptr;
    ComPort1->Close();
}

void TForm1::Dispatch(void (TForm1::*handler)())
{
    try {
        (this->*handler)();
    } catch (const PortError& failure) {
        RecordFailure(&failure);
        platform_.ShowException(failure.what());
    } catch (const std::exception& error) {
        RecordFailure(nullptr);
        platform_.ShowException(error.what());
    }
    if (EventHandled) EventHandled();
}

void TForm1::RecordFailure(const PortError* failure)
{
    if (!failure)
        State.Ending = RunEnding::Fault;
    else if (failure->Operation() == PortOperation::Open || failure->Operation() == PortOperation::List)
        State.Ending = RunEnding::PortUnavailable;
    else
        State.Ending = RunEnding::PortFailure;
}

bool TForm1::Idle() const
{
    return State.PendingStep == StepNone && !State.ProbeArmed && !State.TransferActive;
}

std::vector<Element*> TForm1::Elements()
{
    return {&Button4,  &Yellow, &Green,    &Red,    &Label15, &ProgressBar1, &Edit1,  &StatusBar1,
            &TxLedOff, &TxLed,  &ListBox1, &Label3, &Label5,  &Label7,       &Label10};
}

}  // namespace quillon
