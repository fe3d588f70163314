// The reply receiver: the receive event reads what the device has sent, collects it into
// reply lines and acts on each line to act on by its first character.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/TForm1.h"
#include "link/Probing.h"
#include "link/Protocol.h"
#include "link/ReplyCollector.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

constexpr std::size_t kReadBufferSize = 100;

// The first character of a completed reply decides, whatever the others are.
void ActOnReply(TForm1& form, const std::string& text)
{
    UpgradeState& s = form.State;
    switch (protocol::KindOfReply(static_cast<char>(s.ReplyLine[0]))) {
    case protocol::ReplyKind::PageWritten:
        s.DeviceReady = true;
        form.Label7.Show();
        form.Label7.SetText(std::string(text::kProgrammingFlash));
        break;
    case protocol::ReplyKind::Error:
        // The device refused the page: DeviceReady stays clear, nothing more is sent
        // unless the device answers again within the page time-out.
        s.LastPageAnswer = PageAnswer::ErrorReply;
        form.Label3.SetText(std::string(text::kErrorDetected));
        form.Label3.Show();
        break;
    case protocol::ReplyKind::Identity:
        // During the transfer: the device has reset, as the answer to the page sent last or
        // after its answer to it. The first identity after a page tells which.
        if (s.TransferActive && s.RestartedAtPage != s.PagesSent) {
            s.RestartedAtPage = s.PagesSent;
            s.RestartedAfterAnswer = s.DeviceReady;
        }
        s.DeviceReady = true;
        s.ProbeArmed = true;
        s.SkipNextTick = true;
        s.BootVersion = text.size() > protocol::kVersionFirst
                            ? text.substr(protocol::kVersionFirst, protocol::kVersionLength)
                            : std::string();
        form.Label15.SetText(std::string(text::kVersionPrefix) + s.BootVersion);
        form.Label15.Show();
        s.IdentityLine = text;
        form.Label5.SetText(std::string(text::kReceived) + text);
        form.Label5.Show();
        // On the fast road the search moves on as soon as the device has answered; a
        // transfer keeps the tick's own rhythm.
        if (form.RunPacing() == TForm1::Pacing::Fast && !s.TransferActive) form.Timer2->SetInterval(0);
        form.Timer2->SetEnabled(true);
        break;
    case protocol::ReplyKind::Ready:
        s.DeviceReady = true;
        break;
    case protocol::ReplyKind::ProgramFlash:
        s.DeviceReady = true;
        form.Label7.Show();
        form.Label7.SetText(std::string(text::kProgramFlash));
        form.Timer2->SetEnabled(true);
        break;
    case protocol::ReplyKind::NotProgrammed:
        // The transfer goes on, but a page NOT programmed fails the upgrade at its end.
        if (s.TransferActive && !s.DeviceReady) ++s.NotProgrammedPages;
        s.DeviceReady = true;
        form.Label7.Show();
        form.Label7.SetText(std::string(text::kNotProgrammed));
        form.Timer2->SetEnabled(true);
        break;
    case protocol::ReplyKind::NotUnderstood:
        // Not understood: the same page goes again.
        s.LastPageAnswer = PageAnswer::NotUnderstood;
        s.DeviceReady = true;
        s.ResendPage = true;
        s.ResendBecause = text;
        break;
    }
}

}  // namespace

void TForm1::NoteEcho()
{
    std::vector<std::string>& ports = State.EchoingPorts;
    const std::string& port = ComPort1->Port();
    if (std::find(ports.begin(), ports.end(), port) != ports.end()) return;
    ports.push_back(port);
    if (Events.Echoes) Events.Echoes(port);
}

void TForm1::ComPort1RxChar()
{
    UpgradeState& s = State;
    // Characters collected on an earlier opening or on another port are no part of
    // what this port says now: an echo of the probe or a stray byte would otherwise be
    // merged with the device's reply and hide it.
    if (ComPort1->Session() != s.ReplySession) {
        StartReplyAfresh(s);
        s.ReplySession = ComPort1->Session();
    }

    std::size_t waiting = ComPort1->InputCount();
    if (s.ProbeArmed && !s.ReplyLineOpen && waiting < probing::kProbeMinimumRead) waiting = 0;
    if (waiting == 0) return;

    // Everything waiting is read, a buffer at a time, so no byte is left behind to be
    // merged with the next reply.
    ReplyCollector collector(s);
    std::array<std::uint8_t, kReadBufferSize> buffer{};
    while (waiting > 0) {
        const std::size_t got = ComPort1->Read(buffer.data(), std::min(waiting, buffer.size()));
        if (got == 0) break;  // nothing more there after all
        waiting -= std::min(got, waiting);
        collector.Take(buffer.data(), got);
    }
    const CollectedReply reply = collector.End();
    if (reply.Echo) NoteEcho();
    const std::uint32_t notProgrammedBefore = s.NotProgrammedPages;
    // The device's answer has begun to arrive: the lamp goes dark. What a line that
    // echoes sends back is the tool's own bytes, no answer.
    if (reply.Heard) {
        TxLedOff.Show();
        TxLed.Hide();
    }
    if (reply.ActOn)
        ActOnReply(*this, reply.Text);
    else if (reply.Dropped)
        s.LastPageAnswer = PageAnswer::NotUnderstood;

    if (s.ResendPage) Label10.SetText(std::string(text::kResendReason) + reply.Text);

    if (!reply.DroppedLines.empty()) s.LastSaid = reply.DroppedLines.back();
    if (reply.ActOn) s.LastSaid = reply.Text;
    // What the device said, told once the receiver has acted on it.
    if (Events.ReplyHeard) {
        for (const std::string& line : reply.DroppedLines)
            Events.ReplyHeard({protocol::ReplyKind::NotUnderstood, line, false, false});
        if (reply.ActOn) {
            const auto kind = protocol::KindOfReply(reply.Text.empty() ? '\0' : reply.Text[0]);
            Events.ReplyHeard({kind, reply.Text, true, s.TransferActive && s.DeviceReady && !s.ResendPage});
        }
    }
    if (s.NotProgrammedPages != notProgrammedBefore && Events.NotProgrammed) Events.NotProgrammed(s.PagesSent);
    PaceNow();
}

}  // namespace quillon
