// Transfer pacing: the 10 ms tick that sends the loaded image one page frame at a time,
// each new page once the device's reply has made it ready.
#include "app/Main.h"
#include "image/PageAssembler.h"
#include "link/Protocol.h"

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
    UpgradeState& s = State;
    if (s.SkipNextTick) {
        s.SkipNextTick = false;
        return;
    }
    if (!s.TransferActive) return;

    if (s.DeviceReady && !s.EndOfImage) {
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
            Yellow.Hide();
            Red.Show();
            s.TransferActive = false;
            s.PortIndex = 0;
            return;
        }
        if (resend || s.PageHoldsData) {
            TxLedOff.Hide();
            TxLed.Show();
            ComPort1->Open();
            const char start = protocol::kFrameStart;
            const char end = protocol::kFrameEnd;
            ComPort1->Write(&start, 1);
            ComPort1->Write(s.PageText.data(), s.PageText.size());
            ComPort1->Write(&end, 1);
        }
        ProgressBar1.SetPosition(ProgressValue(s));
        return;
    }

    if (s.EndOfImage) {
        // The last page has gone out: hand over to the finish step without waiting for
        // the device's reply to it.
        s.PendingStep = StepFinish;
        s.TransferActive = false;
        Timer1->SetEnabled(true);
    }
}

}  // namespace quillon
