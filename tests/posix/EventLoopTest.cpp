// The POSIX event loop and its timers: the Timer rules the handlers rely on, timers in the
// order they come due and at their time on average (the 10 ms pacing tick), timers and
// posted tasks going on inside a handler's own rounds (a modal wait) but a timer never
// inside its own handler, tasks posted from any thread in order, a watched descriptor's
// handler that unwatches another, Run and Quit, and SIGINT or SIGTERM told between events.
// Real time, so only bounds that a late loop cannot break: a lower bound for "not
// before", and for "no restart" a pattern that would never fire at all if the timer
// restarted.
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

TEST(PosixEventLoop, TimersFireInTheOrderTheyComeDue)
{
    PosixEventLoop loop;
    std::vector<std::string> order;
    PosixTimer late(loop);
    PosixTimer early(loop);
    PosixTimer middle(loop);
    const auto once = [&](PosixTimer& timer, const char* name) {
        timer.OnTimer = [&order, &timer, name] {
            order.push_back(name);
            timer.SetEnabled(false);
        };
    };
    once(late, "late");
    once(early, "early");
    once(middle, "middle");
    late.SetInterval(90);
    early.SetInterval(30);
    middle.SetInterval(60);
    for (PosixTimer* timer : {&late, &early, &middle}) timer->SetEnabled(true);
    ASSERT_TRUE(Pump(loop, [&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"early", "middle", "late"}));
}

// A handler that waits in rounds of its own (a modal loop): the other timers and the
// posted tasks go on inside it, its own timer is not fired again until it returns, and a
// timer it destroys fires no more.
TEST(PosixEventLoop, TimersGoOnInsideAHandlersOwnRoundsButNotInsideTheirOwnHandler)
{
    PosixEventLoop loop;
    PosixTimer modal(loop);
    PosixTimer tick(loop);
    auto doomed = std::make_unique<PosixTimer>(loop);
    int modalFirings = 0;
    int depth = 0;
    int deepest = 0;
    int ticksInside = 0;
    int doomedFirings = 0;
    bool taskInside = false;
    bool inModal = false;
    modal.OnTimer = [&] {
        ++modalFirings;
        deepest = std::max(deepest, ++depth);
        if (modalFirings == 1) {
            inModal = true;
            doomed.reset();
            loop.Post([&] { taskInside = inModal; });
            PumpFor(loop, 200ms);  // four of its own intervals
            inModal = false;
        }
        --depth;
    };
    tick.OnTimer = [&] {
        if (inModal) ++ticksInside;
    };
    doomed->OnTimer = [&] { ++doomedFirings; };
    modal.SetInterval(50);
    tick.SetInterval(10);
    doomed->SetInterval(50);
    modal.SetEnabled(true);
    tick.SetEnabled(true);
    doomed->SetEnabled(true);
    ASSERT_TRUE(Pump(loop, [&] { return modalFirings >= 2; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(ticksInside, 5);
    EXPECT_TRUE(taskInside);
    EXPECT_LE(doomedFirings, 1);  // at most in the round that fired the modal timer first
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

// A task that runs rounds of its own takes the later tasks in their order: none runs
// before one posted earlier.
TEST(PosixEventLoop, TasksPostedBeforeARoundOfATasksOwnRunFirst)
{
    PosixEventLoop loop;
    std::vector<int> order;
    loop.Post([&] {
        order.push_back(1);
        loop.Post([&] { order.push_back(3); });
        PumpFor(loop, 50ms);
    });
    loop.Post([&] { order.push_back(2); });
    ASSERT_TRUE(Pump(loop, [&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A descriptor's handler that unwatches another descriptor ready in the same round: the
// other is not told (its port may be gone, its number given to a new descriptor).
TEST(PosixEventLoop, ADescriptorUnwatchedByAHandlerInTheSameRoundIsNotTold)
{
    PosixEventLoop loop;
    int first[2];
    int second[2];
    ASSERT_EQ(pipe(first), 0);
    ASSERT_EQ(pipe(second), 0);
    (void)!write(first[1], "x", 1);
    (void)!write(second[1], "x", 1);
    int told = 0;
    Reactor::WatchId a = 0;
    Reactor::WatchId b = 0;
    a = loop.Watch(first[0], Reactor::Direction::Reading, [&] {
        ++told;
        loop.Unwatch(a);
        loop.Unwatch(b);
    });
    b = loop.Watch(second[0], Reactor::Direction::Reading, [&] {
        ++told;
        loop.Unwatch(a);
        loop.Unwatch(b);
    });
    PumpFor(loop, 50ms);
    EXPECT_EQ(told, 1);
    for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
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
