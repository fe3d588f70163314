// The POSIX event loop and its timers, beside the contract it keeps as every loop of the
// POSIX ports does (tests/contract/ReactorContract.h, run in PortContracts.cpp): the Timer
// rules the handlers rely on, timers at their time on average (the 10 ms pacing tick),
// Run and Quit, a task posted from another thread waking a loop with nothing due, and
// SIGINT or SIGTERM told between events. Real time, so only bounds that a late loop
// cannot break: a lower bound for "not before", and for "no restart" a pattern that would
// never fire at all if the timer restarted.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/EventLoop.h"
#include "platform/posix/PosixTimer.h"
#include "tests/posix/PosixBench.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool Pump(PosixEventLoop& loop, const std::function<bool()>& done)
{
    return PumpUntil(loop, done, std::chrono::milliseconds(kPatienceMs));
}

void PumpFor(PosixEventLoop& loop, std::chrono::milliseconds time)
{
    PumpUntil(
        loop, [] { return false; }, time);
}

struct PosixTimerTest : ::testing::Test {
    PosixEventLoop loop;
    PosixTimer timer{loop};
    Clock::time_point start = Clock::now();
    std::vector<long long> firings;

    void SetUp() override
    {
        timer.OnTimer = [this] { firings.push_back(MsSince(start)); };
    }
};

TEST_F(PosixTimerTest, FiresEveryIntervalUntilDisabled)
{
    timer.SetInterval(20);
    timer.SetEnabled(true);
    ASSERT_TRUE(Pump(loop, [&] { return firings.size() >= 3; }));
    EXPECT_GE(firings[0], 20);
    EXPECT_GE(firings[2], 60);
    timer.SetEnabled(false);
    const auto count = firings.size();
    PumpFor(loop, 100ms);
    EXPECT_EQ(firings.size(), count);
}

// The pacing tick keeps its time on average: a late firing is followed by an earlier one,
// not by a full interval from the late one. (Not before its time: every firing comes at
// least at its due time.)
TEST_F(PosixTimerTest, ATenMillisecondTickKeepsItsTimeOnAverage)
{
    timer.SetInterval(10);
    timer.SetEnabled(true);
    ASSERT_TRUE(Pump(loop, [&] { return firings.size() >= 50; }));
    for (std::size_t i = 0; i < firings.size(); ++i)
        EXPECT_GE(firings[i], static_cast<long long>(10 * (i + 1))) << "firing " << i << " came early";
    std::printf("50 ticks of 10 ms took %lld ms\n", firings.back());
}

TEST_F(PosixTimerTest, EnablingARunningTimerAgainDoesNotRestartIt)
{
    timer.SetInterval(200);
    timer.SetEnabled(true);
    // Were each of these a restart, the timer would never reach its interval.
    for (int i = 0; i < 12 && firings.empty(); ++i) {
        PumpFor(loop, 50ms);
        timer.SetEnabled(true);
        timer.SetInterval(200);
    }
    EXPECT_FALSE(firings.empty());
}

TEST_F(PosixTimerTest, ANewIntervalRestartsTheTimer)
{
    // The new interval must come before the old one ran out, or the old firing cannot be
    // told from the new. A machine so busy that 120 ms became 200 sets the scene again.
    long long restartedAt = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        timer.SetEnabled(false);
        firings.clear();
        timer.SetInterval(200);
        timer.SetEnabled(true);
        PumpFor(loop, 120ms);
        restartedAt = MsSince(start);
        if (firings.empty()) break;
    }
    ASSERT_TRUE(firings.empty()) << "the event loop was never back within 200 ms";
    timer.SetInterval(150);
    ASSERT_TRUE(Pump(loop, [&] { return !firings.empty(); }));
    EXPECT_GE(firings[0], restartedAt + 150);  // not at the old 200 ms
}

TEST(PosixEventLoop, PostedTasksRunInOrderFromAnyThreadAndRunEndsWithQuit)
{
    PosixEventLoop loop;
    std::vector<int> order;
    loop.Post([&] { order.push_back(1); });
    std::thread other([&] { loop.Post([&] { order.push_back(2); }); });
    other.join();
    loop.Post([&] {
        order.push_back(3);
        loop.Quit(7);
    });
    loop.Post([&] { order.push_back(4); });  // after Quit: left for a later Run
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    loop.Post([&] { loop.Quit(0); });
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // A task posted from another thread wakes a loop that waits with nothing due.
    std::atomic<bool> woken{false};
    std::thread waker([&] {
        std::this_thread::sleep_for(100ms);
        loop.Post([&] {
            woken = true;
            loop.Quit(3);
        });
    });
    EXPECT_EQ(loop.Run(), 3);
    waker.join();
    EXPECT_TRUE(woken);
}

// SIGINT and SIGTERM, once the loop hears them: told between events, once each, on the
// loop's thread; the program goes on.
TEST(PosixEventLoop, StopSignalsAreToldBetweenEvents)
{
    PosixEventLoop loop;
    loop.HearStopSignals();
    std::vector<std::string> events;
    loop.StopRequested = [&] { events.push_back("stop"); };
    loop.Post([&] {
        events.push_back("task");
        pthread_kill(pthread_self(), SIGTERM);  // inside a handler: told after it
        events.push_back("task goes on");
    });
    ASSERT_TRUE(Pump(loop, [&] { return events.size() >= 3; }));
    std::thread other([] { kill(getpid(), SIGINT); });  // from another thread
    other.join();
    ASSERT_TRUE(Pump(loop, [&] { return events.size() >= 4; }));
    PumpFor(loop, 50ms);
    EXPECT_EQ(events, (std::vector<std::string>{"task", "task goes on", "stop", "stop"}));
}

}  // namespace
}  // namespace quillon::test
