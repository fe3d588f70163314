// Transfer pacing: the 10 ms tick that sends the loaded image one page frame at a time,
// each new page once the device's reply has made it ready (on the fast road the tick runs
// at once whenever that has happened, and not otherwise), and the page time-out that ends
// a transfer whose device does not take a page.
#include "app/TForm1.h"
#include "image/PageAssembler.h"
#include "link/Protocol.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

constexpr int kProgressFull = 1000;

// The share of the image consumed so far, in thousandths, truncated.
int ProgressValue(const UpgradeState& s)
{
    const auto total = static_cast<std::uint64_t>(s.ImageEnd - s.ImageStart);
    if (total == 0) return kProgressFull;
    const auto consumed = static_cast<std::uint64_t>(s.ReadPointer - s.ImageStart);
    return static_cast<int>(consumed * kProgressFull / total);
}

}  // namespace

void TForm1::Timer4Timer()
{
    PacingTick();
    if (pacing_ == Pacing::Fast && !PacingDue()) Timer4->SetEnabled(false);
}

bool TForm1::PacingDue() const
{
    return State.SkipNextTick || (State.TransferActive && State.DeviceReady);
}

void TForm1::PaceNow()
{
    if (pacing_ == Pacing::Fast && PacingDue()) Timer4->SetEnabled(true);
}

void TForm1::PacingTick()
{
    UpgradeState& s = State;
    if (s.SkipNextTick) {
        s.SkipNextTick = false;
        return;
    }
    if (!s.TransferActive) return;

    // Every page waits for the device's reply to the page before it, the last page too:
    // the device's answer to it decides whether the upgrade is complete.
    if (!s.DeviceReady) return;

    if (s.EndOfImage && !s.ResendPage) {
        // The device has taken the last page: hand over to the finish step.
        PageTimer->SetEnabled(false);
        s.PendingStep = StepFinish;
        s.TransferActive = false;
        ArmSequencer();
        if (Events.LastPageTaken) Events.LastPageTaken();
        return;
    }

    s.DeviceReady = false;
    const bool resend = s.ResendPage;
    if (resend)
        s.ResendPage = false;
    else
        AssemblePage(s);

    if (s.ChecksumError) {
        // The image is damaged: nothing more is sent and the upgrade stops here. It
        // no longer counts as a transfer, so the next run starts afresh from the
        // first port.
        PageTimer->SetEnabled(false);
        EndRun(RunEnding::ChecksumStop);
        Yellow.Hide();
        Red.Show();
        s.TransferActive = false;
        s.PortIndex = 0;
        return;
    }
    if (resend || s.PageHoldsData) {
        if (!resend) StartPageWait();
        TxLedOff.Hide();
        TxLed.Show();
        ComPort1->Open();
        const char start = protocol::kFrameStart;
        const char end = protocol::kFrameEnd;
        WriteToDevice(&start, 1);
        WriteToDevice(s.PageText.data(), s.PageText.size());
        if (Events.PageSent)
            Events.PageSent(
                {s.PagesSent, s.ImagePages, s.LastPageAddress, resend, resend ? s.ResendBecause : std::string()});
        WriteToDevice(&end, 1);
    } else {
        // The end-of-file record found nothing left to send: no page went out, so the
        // device's answer to the page before still stands.
        s.DeviceReady = true;
    }
    ProgressBar1.SetPosition(ProgressValue(s));
}

void TForm1::StartPageWait()
{
    ++State.PagesSent;
    State.LastPageAnswer = PageAnswer::Nothing;
    State.LastSaid.reset();
    PageTimer->SetEnabled(false);
    if (PageTimeoutMs == 0) return;
    PageTimer->SetInterval(PageTimeoutMs);
    PageTimer->SetEnabled(true);
}

void TForm1::PageTimerTimer()
{
    UpgradeState& s = State;
    PageTimer->SetEnabled(false);
    // The device took the page in time: the next tick sends the next one. (Every other
    // end of a transfer stops this timer.)
    if (s.DeviceReady && !s.ResendPage) return;
    switch (s.LastPageAnswer) {
    case PageAnswer::Nothing:
        StopTransfer(RunEnding::PageUnanswered, PageStatus(text::kNoAnswerToPage));
        break;
    case PageAnswer::ErrorReply:
        StopTransfer(RunEnding::PageRefused, PageStatus(text::kPageRefused));
        break;
    case PageAnswer::NotUnderstood:
        StopTransfer(RunEnding::PageRefused, PageStatus(text::kUnknownReplyToPage));
        break;
    }
}

}  // namespace quillon
