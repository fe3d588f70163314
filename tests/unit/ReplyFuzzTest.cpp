// Smoke test of the reply receiver on arbitrary bytes: random lengths, random cuts into
// receive events, every byte value, with and without a probe waiting. Nothing may be
// read or written out of bounds (run it under a memory checker to see that), the count
// stays one that can still be acted on, and the reply line always ends with its NUL.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "app/Main.h"
#include "tests/support/FakePlatform.h"

namespace quillon::test {
namespace {

TEST(ReplyFuzz, ArbitraryBytesInArbitraryPiecesKeepTheReceiverInBounds)
{
    std::mt19937 random(0x5EED);
    for (int round = 0; round < 300; ++round) {
        FakePlatform platform;
        FakeDevice& device = platform.Ports.Add("COM1");
        TForm1 form(platform);
        form.ComPort1->Open();
        form.State.ProbeArmed = random() % 2 == 0;

        const std::size_t length = random() % 400;
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            // Mostly reply-like characters, so that lines of 1 and 9 do occur.
            const unsigned pick = random() % 8;
            c = static_cast<char>(pick == 0 ? '\r' : pick == 1 ? '<' : pick == 2 ? '.' : random() % 256);
        }
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + random() % 150, bytes.size() - at);
            device.Send(bytes.substr(at, piece), random() % 3);
            at += piece;
        }
        platform.Clock.AdvanceBy(5000);

        const UpgradeState& s = form.State;
        EXPECT_LE(s.ReplyLength, 9u) << "round " << round;
        EXPECT_NE(std::find(s.ReplyLine.begin(), s.ReplyLine.end(), 0), s.ReplyLine.end()) << "round " << round;
        EXPECT_TRUE(platform.Exceptions.empty()) << "round " << round;
    }
}

}  // namespace
}  // namespace quillon::test
