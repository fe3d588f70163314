// The reply receiver: collects the device's reply lines from the bytes as they arrive,
// one receive event at a time, and acts on a line once exactly 1 or 9 characters have
// been collected.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Main.h"
#include "link/Protocol.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

constexpr std::size_t kReadBufferSize = 100;
// While a probe waits for its answer, a reply starts only once this many bytes wait, so
// that an identity reply is mostly read whole; a reply once begun takes every later
// piece, however small, or its last few bytes would never be read.
constexpr std::size_t kProbeMinimumRead = 4;
// ReplyLine keeps its last position for the NUL behind the characters.
constexpr std::size_t kReplyCapacity = kReplyLineSize - 1;

// The characters of ReplyLine up to the first NUL.
std::string ReplyText(const UpgradeState& s)
{
    const auto begin = s.ReplyLine.begin();
    const auto end = std::find(begin, s.ReplyLine.end(), std::uint8_t{0});
    return std::string(begin, end);
}

// The first character of a completed reply decides, whatever the others are.
void ActOnReply(TForm1& form, const std::string& text)
{
    UpgradeState& s = form.State;
    switch (static_cast<char>(s.ReplyLine[0])) {
    case protocol::kReplyPageWritten:
        s.DeviceReady = true;
        form.Label7.Show();
        form.Label7.SetText(std::string(text::kProgrammingFlash));
        break;
    case protocol::kReplyError:
        // The device refused the page: DeviceReady stays clear, nothing more is sent.
        form.Label3.SetText(std::string(text::kErrorDetected));
        form.Label3.Show();
        break;
    case protocol::kReplyIdentity:
        s.DeviceReady = true;
        s.ProbeArmed = true;
        s.SkipNextTick = true;
        form.Label15.SetText(std::string(text::kVersionPrefix) +
                             (text.size() > protocol::kVersionFirst
                                  ? text.substr(protocol::kVersionFirst, protocol::kVersionLength)
                                  : std::string()));
        form.Label15.Show();
        form.Label5.SetText(std::string(text::kReceived) + text);
        form.Label5.Show();
        form.Timer2->SetEnabled(true);
        break;
    case protocol::kReplyReady:
        s.DeviceReady = true;
        break;
    case protocol::kReplyProgramFlash:
        s.DeviceReady = true;
        form.Label7.Show();
        form.Label7.SetText(std::string(text::kProgramFlash));
        form.Timer2->SetEnabled(true);
        break;
    case protocol::kReplyNotProgrammed:
        s.DeviceReady = true;
        form.Label7.Show();
        form.Label7.SetText(std::string(text::kNotProgrammed));
        form.Timer2->SetEnabled(true);
        break;
    default:
        // Not understood: the same page goes again.
        s.DeviceReady = true;
        s.ResendPage = true;
        break;
    }
}

}  // namespace

void TForm1::ComPort1RxChar()
{
    UpgradeState& s = State;
    // Characters collected on an earlier opening or on another port are no part of
    // what this port says now: an echo of the probe or a stray byte would otherwise be
    // merged with the device's reply and hide it.
    if (ComPort1->Session() != s.ReplySession) {
        s.ReplyLength = 0;
        s.ReplyLineOpen = false;
        s.ReplySession = ComPort1->Session();
    }

    std::size_t waiting = ComPort1->InputCount();
    if (s.ProbeArmed && !s.ReplyLineOpen && waiting < kProbeMinimumRead) waiting = 0;
    if (waiting == 0) return;

    TxLedOff.Show();
    TxLed.Hide();

    // Everything waiting is read, a buffer at a time, so no byte is left behind to be
    // merged with the next reply. The first carriage return of the event ends what the
    // event adds; it and every byte after it are dropped.
    std::size_t collected = s.ReplyLength;
    bool lineEnded = false;
    bool lineGrew = false;
    std::array<std::uint8_t, kReadBufferSize> buffer{};
    while (waiting > 0) {
        const std::size_t got = ComPort1->Read(buffer.data(), std::min(waiting, buffer.size()));
        if (got == 0) break;  // nothing more there after all
        waiting -= std::min(got, waiting);
        for (std::size_t i = 0; i < got && !lineEnded; ++i) {
            // A device may end its replies with CR LF: the LF belongs to no reply, whether
            // it comes with the CR, alone in a later read or in front of the next reply.
            if (buffer[i] == static_cast<std::uint8_t>(protocol::kLineFeed)) continue;
            if (buffer[i] == static_cast<std::uint8_t>(protocol::kReplyEnd)) {
                lineEnded = true;
                continue;
            }
            if (collected < kReplyCapacity) s.ReplyLine[collected] = buffer[i];
            ++collected;
            lineGrew = true;
        }
    }
    s.ReplyLine[std::min(collected, kReplyCapacity)] = 0;
    if (lineEnded)
        s.ReplyLineOpen = false;
    else if (lineGrew)
        s.ReplyLineOpen = true;
    const std::string text = ReplyText(s);

    if (collected == protocol::kShortReplyLength || collected == protocol::kIdentityReplyLength) {
        ActOnReply(*this, text);
        s.ReplyLength = 0;
    } else if (collected > protocol::kIdentityReplyLength) {
        // Such a count can never come back to 1 or 9: start afresh, or the tool would
        // be deaf to every later reply.
        s.ReplyLength = 0;
    } else {
        s.ReplyLength = static_cast<std::uint32_t>(collected);
    }

    if (s.ResendPage) Label10.SetText(std::string(text::kResendReason) + text);
}

}  // namespace quillon
