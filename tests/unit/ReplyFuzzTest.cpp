// Smoke test of the reply receiver on arbitrary bytes: random lengths, random cuts into
// receive events, every byte value, with and without a probe waiting. Nothing may be
// read or written out of bounds (the sanitizer build of ./test sees that), after every
// event the count stays one that can still be acted on (or is that of an open line too
// long to be a reply, bounded) and the reply line ends with a NUL that the receiver
// wrote, and an identity reply is shown with its 9 characters only. In some rounds the
// probe's echo is awaited first.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "app/TForm1.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingWindow.h"

namespace quillon::test {
namespace {

// The reply line is filled with this before the bytes come: once the receiver has put
// anything into the line, a NUL in it is one the receiver wrote.
constexpr std::uint8_t kNotWritten = 0xA5;

TEST(ReplyFuzz, ArbitraryBytesInArbitraryPiecesKeepTheReceiverInBounds)
{
    std::mt19937 random(0x5EED);
    for (int round = 0; round < 300; ++round) {
        FakePlatform platform;
        FakeDevice& device = platform.Ports.Add("COM1");
        TForm1 form(platform);
        RecordingWindow window(form, platform.Clock);
        form.ComPort1->Open();
        form.State.ProbeArmed = random() % 2 == 0;
        form.State.ReplyLine.fill(kNotWritten);
        if (random() % 2 == 0) {
            form.State.ReplySession = form.ComPort1->Session();
            ExpectEcho(form.State, "X11Y");
        }

        const UpgradeState& s = form.State;
        int events = 0;
        form.EventHandled = [&] {
            ++events;
            EXPECT_NE(s.ReplyLength, 9u) << "round " << round << ", event " << events;
            EXPECT_TRUE(s.ReplyLength < 9u || s.ReplyLineOpen) << "round " << round << ", event " << events;
            EXPECT_LE(s.ReplyLength, kReplyLineSize) << "round " << round << ", event " << events;
            const bool collected = std::find_if(s.ReplyLine.begin(), s.ReplyLine.end(),
                                                [](std::uint8_t c) { return c != kNotWritten; }) != s.ReplyLine.end();
            if (collected) {
                EXPECT_NE(std::find(s.ReplyLine.begin(), s.ReplyLine.end(), 0), s.ReplyLine.end())
                    << "round " << round << ", event " << events;
            }
        };

        const std::size_t length = random() % 400;
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            // Mostly reply-like characters, so that lines of 1 and 9 do occur.
            const unsigned pick = random() % 8;
            c = static_cast<char>(pick == 0   ? '\r'
                                  : pick == 1 ? '<'
                                  : pick == 2 ? '.'
                                  : pick == 3 ? "X11Y"[random() % 4]
                                              : random() % 256);
        }
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + random() % 150, bytes.size() - at);
            device.Send(bytes.substr(at, piece), random() % 3);
            at += piece;
        }
        platform.Clock.AdvanceBy(5000);

        for (const std::string& shown : window.ValuesOf("Label5.Text"))
            EXPECT_LE(shown.size(), text::kReceived.size() + 9) << "round " << round << ": " << shown;
        EXPECT_TRUE(platform.Exceptions.empty()) << "round " << round;
    }
}

}  // namespace
}  // namespace quillon::test
