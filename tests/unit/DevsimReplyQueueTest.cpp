// How the simulated device's replies leave the device: in which writes, and when. The
// queue runs on chosen times, jumping from one due moment to the next as the
// simulator's loop waits for them; nothing sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/DevsimTestSupport.h"
#include "tools/devsim/MessageScanner.h"
#include "tools/devsim/ReplyQueue.h"

namespace quillon::test {
namespace {

using devsim::SteadyTime;
using std::chrono::milliseconds;

// Drives devsim::ReplyQueue on a simulated clock and records which bytes leave at which
// millisecond. A case gives the options, the replies with the times they are added and due, and
// the writes expected. In each round the test adds what has arrived, calls Release for the current
// time, then moves the clock to the nearer of the queue's next due time and the next addition.
// Times in the table count from kStart, and recorded times are turned back into the same count.
const SteadyTime kStart{std::chrono::seconds(100)};

// Entries must be listed by rising AddedAtMs, because the loop stops at the first one whose time
// has not come. DueMs is free to be lower than that of an earlier entry. An empty Reply with
// HangUp set stands for a hang-up alone.
struct Queued {
    int AddedAtMs;
    int DueMs;
    std::string Reply;
    bool HangUp = false;
    std::string Stray = {};  // a line of noise before the reply
};

struct QueueCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<Queued> Added;        // in the order added
    std::vector<std::string> Writes;  // "<ms> <bytes escaped>" each, or "<ms> hang-up"
};

void PrintTo(const QueueCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The times add up from the options. With --split-ms 5, two replies of two bytes due at 0 leave at
// 0, 5, 10 and 15, since the pause also separates replies; if the second is due at 30, the later
// time wins and it leaves at 30 and 35. With --lf-delay 40 a split ".\r\n" leaves at 0, 5 and 45,
// the last being 5 + 40. A stray line takes the reply's due time and moves the reply 20 ms on: due
// at 5, they leave at 5 and 25.
const QueueCase kQueueCases[] = {
    {"OneWrite", {}, {{0, 0, "<QBL1.07R\r"}}, {"0 <QBL1.07R\\x0D"}},
    {"LeavesWhenDue", {}, {{0, 30, ".\r"}}, {"30 .\\x0D"}},
    {"InOrderEvenWhenALaterReplyIsDueSooner", {}, {{0, 50, ".\r"}, {0, 10, ":\r"}}, {"50 .\\x0D", "50 :\\x0D"}},
    {"CrLfIsOneWrite", {"--crlf"}, {{0, 0, ".\r\n"}}, {"0 .\\x0D\\x0A"}},
    {"SplitIdentityByteByByte",
     {"--split"},
     {{0, 0, "<QBL1.07R\r"}},
     {"0 <", "2 Q", "4 B", "6 L", "8 1", "10 .", "12 0", "14 7", "16 R", "18 \\x0D"}},
    {"SplitWithAChosenPause", {"--split-ms", "5"}, {{0, 3, ".\r"}}, {"3 .", "8 \\x0D"}},
    {"LateLineFeed", {"--crlf", "--lf-delay", "40"}, {{0, 0, "<QBL1.07R\r\n"}}, {"0 <QBL1.07R\\x0D", "40 \\x0A"}},
    {"SplitAndLateLineFeed",
     {"--split-ms", "5", "--crlf", "--lf-delay", "40"},
     {{0, 0, ".\r\n"}},
     {"0 .", "5 \\x0D", "45 \\x0A"}},
    {"SplitPauseAlsoBeforeTheNextReply",
     {"--split-ms", "5"},
     {{0, 0, ".\r"}, {0, 0, ":\r"}},
     {"0 .", "5 \\x0D", "10 :", "15 \\x0D"}},
    {"LaterDueWinsOverThePause",
     {"--split-ms", "5"},
     {{0, 0, ".\r"}, {0, 30, ":\r"}},
     {"0 .", "5 \\x0D", "30 :", "35 \\x0D"}},
    {"ReplyAddedWhileASplitReplyIsGoing",
     {"--split-ms", "5"},
     {{0, 0, "<QBL1.07R\r"}, {12, 12, ".\r"}},
     {"0 <", "5 Q", "10 B", "15 L", "20 1", "25 .", "30 0", "35 7", "40 R", "45 \\x0D", "50 .", "55 \\x0D"}},
    {"NextReplyWaitsForTheLateLineFeed",
     {"--crlf", "--lf-delay", "40"},
     {{0, 0, ".\r\n"}, {10, 10, ":\r\n"}},
     {"0 .\\x0D", "40 \\x0A", "40 :\\x0D", "80 \\x0A"}},
    {"HangUpAfterTheReply", {}, {{0, 0, ".\r", true}, {0, 0, ":\r"}}, {"0 .\\x0D", "0 hang-up"}},
    {"HangUpWaitsForTheLateLineFeed",
     {"--crlf", "--lf-delay", "40"},
     {{0, 0, ".\r\n", true}},
     {"0 .\\x0D", "40 \\x0A", "40 hang-up"}},
    {"HangUpWithoutAReply", {}, {{0, 20, "", true}}, {"20 hang-up"}},
    {"StrayLineLeavesApartBeforeTheReply", {}, {{0, 5, ".\r", false, "#!\r"}}, {"5 #!\\x0D", "25 .\\x0D"}},
    {"StrayLineAndASplitReply", {"--split-ms", "5"}, {{0, 0, ".\r", false, "#!\r"}}, {"0 #!\\x0D", "20 .", "25 \\x0D"}},
};

class DevsimReplyQueue : public ::testing::TestWithParam<QueueCase> {};

TEST_P(DevsimReplyQueue, WritesLeaveInOrderWhenDue)
{
    const devsim::DevsimOptions options = OptionsOf(GetParam().Arguments);
    devsim::ReplyQueue queue(options);
    const std::vector<Queued>& added = GetParam().Added;
    std::size_t nextAdded = 0;
    std::vector<std::string> writes;
    SteadyTime now = kStart;
    // Each round: what has been added by now, then what is due now; then on to the next
    // moment something is added or due.
    for (int round = 0; round < 100; ++round) {
        // Adding comes before Release, so a reply that is added and due at the same moment can
        // leave in that round. Entries with equal times all go in together, which puts the second
        // reply of HangUpAfterTheReply in the queue before the hang-up.
        for (; nextAdded < added.size() && kStart + milliseconds(added[nextAdded].AddedAtMs) <= now; ++nextAdded) {
            devsim::DeviceResponse response;
            response.Reply = added[nextAdded].Reply;
            response.Due = kStart + milliseconds(added[nextAdded].DueMs);
            response.HangUp = added[nextAdded].HangUp;
            response.Stray = added[nextAdded].Stray;
            queue.Add(response);
        }
        const devsim::ReplyQueue::Released released = queue.Release(now);
        const std::string at = std::to_string(std::chrono::duration_cast<milliseconds>(now - kStart).count()) + " ";
        // Each write stays an entry of its own even when several share a time, so the table also
        // checks where one write ends and the next begins.
        for (const std::string& write : released.Writes) writes.push_back(at + devsim::EscapeBytes(write));
        // The hang-up is noted after the writes released with it and ends the run; replies still
        // queued behind it must not appear.
        if (released.HangUp) {
            writes.push_back(at + "hang-up");
            break;
        }

        // Release hands over everything that is due, so the loop never spins.
        std::optional<SteadyTime> next = queue.NextDue();
        ASSERT_TRUE(!next || *next > now) << "a write due at " << at << "was held back";
        if (nextAdded < added.size()) {
            const SteadyTime adding = kStart + milliseconds(added[nextAdded].AddedAtMs);
            // The nearer moment is taken so that no addition is skipped. In
            // ReplyAddedWhileASplitReplyIsGoing the clock stands at 10, the next byte is due at 15
            // and a reply arrives at 12, so it moves to 12 first.
            next = next ? std::min(*next, adding) : adding;
        }
        if (!next) break;
        now = *next;
    }
    EXPECT_EQ(writes, GetParam().Writes);
}

INSTANTIATE_TEST_SUITE_P(Writes, DevsimReplyQueue, ::testing::ValuesIn(kQueueCases),
                         [](const ::testing::TestParamInfo<QueueCase>& tested) { return tested.param.Name; });

}  // namespace
}  // namespace quillon::test
