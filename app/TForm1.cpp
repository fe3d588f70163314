#include "app/TForm1.h"

#include <cstdint>
#include <exception>

#include "image/HexLoader.h"

namespace quillon {

TForm1::TForm1(Platform& platform, std::vector<std::string> params)
    : Timer1(platform.NewTimer()),
      Timer2(platform.NewTimer()),
      Timer4(platform.NewTimer()),
      PageTimer(platform.NewTimer()),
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
    PageTimer->OnTimer = [this] { Dispatch(&TForm1::PageTimerTimer); };
    ComPort1->OnRxChar = [this] { Dispatch(&TForm1::ComPort1RxChar); };
    ComPort1->OnNote = [this](const std::string& note) {
        if (Events.PortNoted) Events.PortNoted(note);
    };
    ComPort1->OnLost = [this](const PortError& failure) {
        RecordFailure(&failure, failure.what());
        platform_.ShowException(failure.what());
        TellEnd();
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
    PageTimer->OnTimer = nullptr;
    ComPort1->OnRxChar = nullptr;
    ComPort1->OnLost = nullptr;
    ComPort1->OnNote = nullptr;
    ComPort1->Close();
}

void TForm1::Dispatch(void (TForm1::*handler)())
{
    try {
        (this->*handler)();
    } catch (const PortError& failure) {
        RecordFailure(&failure, failure.what());
        platform_.ShowException(failure.what());
    } catch (const std::exception& error) {
        RecordFailure(nullptr, error.what());
        platform_.ShowException(error.what());
    }
    TellEnd();
    if (EventHandled) EventHandled();
}

void TForm1::RecordFailure(const PortError* failure, const std::string& message)
{
    if (failure) KeepFailure(*failure);
    State.FaultText = message;
    const RunEnding ending =
        !failure ? RunEnding::Fault
        : failure->Operation() == PortOperation::Open || failure->Operation() == PortOperation::List
            ? RunEnding::PortUnavailable
            : RunEnding::PortFailure;
    // RUNNING on screen means the image is going to the device: the transfer, or the
    // finish step after it. Nothing would ever move it on, so the failure ends it here,
    // before its box is shown.
    if (Yellow.Visible())
        StopTransfer(ending, failure && State.PagesSent > 0 ? PageStatus(text::kPortFailedAtPage) : std::string());
    else
        EndRun(ending);
}

void TForm1::KeepFailure(const PortError& failure)
{
    const bool listing = failure.Operation() == PortOperation::List;
    State.Failure = PortFault{failure.Operation(), listing ? std::string() : ComPort1->Port(), failure.ErrorCode(),
                              failure.Explanation(), failure.Kind()};
}

void TForm1::EndRun(RunEnding ending)
{
    // The lamp keeps to its own rule at the end too: lit from each probe or page written
    // until the device's answer begins to arrive.
    State.Ending = ending;
    endToTell_ = true;
}

void TForm1::TellEnd()
{
    if (!endToTell_) return;
    endToTell_ = false;
    if (Events.Ended) Events.Ended(Outcome());
}

RunOutcome TForm1::Outcome() const
{
    const UpgradeState& s = State;
    RunOutcome outcome;
    outcome.Ending = s.Ending;
    outcome.Failure = s.Failure;
    outcome.FaultText = s.FaultText;
    outcome.Port = s.AnsweredPort.empty() ? ComPort1->Port() : s.AnsweredPort;
    outcome.BootVersion = s.BootVersion;
    outcome.DeviceAnswered = !s.AnsweredPort.empty();
    outcome.BaudRate = ComPort1->BaudRate();
    outcome.PagesSent = s.PagesSent;
    outcome.LastSaid = s.LastSaid;
    outcome.NotProgrammed = s.NotProgrammedPages;
    outcome.RestartedAtPage = s.RestartedAtPage;
    outcome.RestartedAfterAnswer = s.RestartedAfterAnswer;
    outcome.EchoingPorts = s.EchoingPorts;
    return outcome;
}

void TForm1::StopTransfer(RunEnding ending, const std::string& status)
{
    UpgradeState& s = State;
    PageTimer->SetEnabled(false);
    // Not even a finish step that the last page's reply has scheduled goes on, nor a
    // search that an identity reply has armed.
    s.PendingStep = StepNone;
    s.ProbeArmed = false;
    Timer2->SetEnabled(false);
    s.TransferActive = false;
    s.DeviceReady = false;
    s.PortIndex = 0;
    ComPort1->Close();
    Yellow.Hide();
    Red.Show();
    if (!status.empty()) StatusBar1.SetText(status);
    EndRun(ending);
}

std::string TForm1::PageStatus(std::string_view text) const
{
    std::string status(text);
    const auto fill = [&status](std::string_view place, std::uint32_t value) {
        if (const auto at = status.find(place); at != std::string::npos)
            status.replace(at, place.size(), std::to_string(value));
    };
    fill(text::kPagePlace, State.PagesSent);
    fill(text::kPagesPlace, State.ImagePages);
    fill(text::kCountPlace, State.NotProgrammedPages);
    return status;
}

void TForm1::Halt()
{
    UpgradeState& s = State;
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    PageTimer->SetEnabled(false);
    s.PendingStep = StepNone;
    s.ProbeArmed = false;
    s.TransferActive = false;
    s.DeviceReady = false;
    s.PortIndex = 0;
    ComPort1->Close();
}

void TForm1::WriteToDevice(const char* data, std::size_t count)
{
    // Bytes of another opening of the port are no part of this one's lines.
    if (ComPort1->Session() != State.ReplySession) {
        StartReplyAfresh(State);
        State.ReplySession = ComPort1->Session();
    }
    ExpectEcho(State, {data, count});
    ComPort1->Write(data, count);
}

void TForm1::SetPacing(Pacing pacing, unsigned prepareWaitMs)
{
    pacing_ = pacing;
    prepareWaitMs_ = pacing == Pacing::Fast ? prepareWaitMs : kWindowPrepareWaitMs;
    if (pacing == Pacing::Fast) {
        // The pacing tick runs only while it has a page to send, at once each time.
        Timer4->SetEnabled(false);
        Timer4->SetInterval(0);
    } else {
        Timer1->SetInterval(kWindowPrepareWaitMs);
        Timer4->SetInterval(10);
        Timer4->SetEnabled(true);
    }
}

void TForm1::ArmSequencer()
{
    if (pacing_ == Pacing::Fast) Timer1->SetInterval(State.PendingStep == StepLoad ? prepareWaitMs_ : 0);
    Timer1->SetEnabled(true);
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
