// The event loop of the Win32 platform and its timers: the Timer rules the handlers rely
// on, timers in the order they come due, timers and posted tasks going on inside a modal
// loop (any loop that handles the thread's messages) but a timer never inside its own
// handler, Run and Quit, and a stop asked for with Ctrl-C, told between events. Real time,
// so only bounds that a late loop cannot break: a lower bound for "not before", and for
// "no restart" a pattern that would never fire at all if the timer restarted.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32Timer.h"
#include "tests/win32/Pump.h"
#include "tests/win32/RemoteLine.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Win32TimerTest : ::testing::Test {
    Win32EventLoop loop;
    Win32Timer timer{loop};
    Clock::time_point start = Clock::now();
    std::vector<long long> firings;

    void SetUp() override
    {
        timer.OnTimer = [this] { firings.push_back(MsSince(start)); };
    }
};

TEST_F(Win32TimerTest, FiresEveryIntervalUntilDisabled)
{
    timer.SetInterval(20);
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return firings.size() >= 3; }));
    EXPECT_GE(firings[0], 19);
    EXPECT_GE(firings[2], 59);
    timer.SetEnabled(false);
    const auto count = firings.size();
    PumpFor(100ms);
    EXPECT_EQ(firings.size(), count);
}

TEST_F(Win32TimerTest, EnablingARunningTimerAgainDoesNotRestartIt)
{
    timer.SetInterval(200);
    timer.SetEnabled(true);
    // Were each of these a restart, the timer would never reach its interval.
    for (int i = 0; i < 12 && firings.empty(); ++i) {
        PumpFor(50ms);
        timer.SetEnabled(true);
        timer.SetInterval(200);
    }
    EXPECT_FALSE(firings.empty());
}

TEST_F(Win32TimerTest, ANewIntervalRestartsTheTimer)
{
    // The new interval must come before the old one ran out, or the old firing cannot be
    // told from the new. A machine so busy that 120 ms became 200 sets the scene again.
    long long restartedAt = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        timer.SetEnabled(false);
        firings.clear();
        timer.SetInterval(200);
        timer.SetEnabled(true);
        PumpFor(120ms);
        restartedAt = MsSince(start);
        if (firings.empty()) break;
    }
    ASSERT_TRUE(firings.empty()) << "the event loop was never back within 200 ms";
    timer.SetInterval(150);
    ASSERT_TRUE(PumpUntil([&] { return !firings.empty(); }));
    EXPECT_GE(firings[0], restartedAt + 149);  // not at the old 200 ms
}

TEST(Win32EventLoop, TimersFireInTheOrderTheyComeDue)
{
    Win32EventLoop loop;
    std::vector<std::string> order;
    Win32Timer late(loop);
    Win32Timer early(loop);
    Win32Timer middle(loop);
    late.OnTimer = [&] {
        order.push_back("late");
        late.SetEnabled(false);
    };
    early.OnTimer = [&] {
        order.push_back("early");
        early.SetEnabled(false);
    };
    middle.OnTimer = [&] {
        order.push_back("middle");
        middle.SetEnabled(false);
    };
    late.SetInterval(90);
    early.SetInterval(30);
    middle.SetInterval(60);
    for (Win32Timer* timer : {&late, &early, &middle}) timer->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"early", "middle", "late"}));
}

// A handler that runs a modal loop (a message box, the file dialog): the other timers and
// the posted tasks go on inside it, its own timer is not fired again until it returns.
TEST(Win32EventLoop, TimersGoOnInsideAModalLoopButNotInsideTheirOwnHandler)
{
    Win32EventLoop loop;
    Win32Timer modal(loop);
    Win32Timer tick(loop);
    int modalFirings = 0;
    int depth = 0;
    int deepest = 0;
    int ticksInside = 0;
    bool taskInside = false;
    bool inModal = false;
    modal.OnTimer = [&] {
        ++modalFirings;
        deepest = std::max(deepest, ++depth);
        if (modalFirings == 1) {
            inModal = true;
            loop.Post([&] { taskInside = inModal; });
            PumpFor(200ms);  // four of its own intervals
            inModal = false;
        }
        --depth;
    };
    tick.OnTimer = [&] {
        if (inModal) ++ticksInside;
    };
    modal.SetInterval(50);
    tick.SetInterval(10);
    modal.SetEnabled(true);
    tick.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return modalFirings >= 2; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(ticksInside, 5);
    EXPECT_TRUE(taskInside);
}

TEST(Win32EventLoop, PostedTasksRunInOrderFromAnyThreadAndRunEndsWithQuit)
{
    Win32EventLoop loop;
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
}

TEST(Win32EventLoop, APostedTaskOfALoopDestroyedBeforeItRunsIsDropped)
{
    std::atomic<bool> ran{false};
    {
        Win32EventLoop loop;
        loop.Post([&] { ran = true; });
    }
    Win32EventLoop other;
    PumpFor(50ms);
    EXPECT_FALSE(ran);
}

// Ctrl-C, as Wine raises it from SIGINT: told to the loop that hears the console, from
// the loop's thread and between events, not on the thread Windows raises it on.
TEST(Win32EventLoop, CtrlCIsAStopRequestToldBetweenEvents)
{
    Win32EventLoop hearing;
    Win32EventLoop deaf;
    int told = 0;
    int toldToDeaf = 0;
    DWORD toldOn = 0;
    hearing.StopRequested = [&] {
        ++told;
        toldOn = GetCurrentThreadId();
    };
    deaf.StopRequested = [&] { ++toldToDeaf; };
    hearing.HearConsoleStops();

    RemoteLine peer;
    peer.InterruptThisProgram();
    ASSERT_TRUE(PumpUntil([&] { return told > 0; }));
    PumpFor(100ms);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toldOn, GetCurrentThreadId());
    EXPECT_EQ(toldToDeaf, 0);
}

}  // namespace
}  // namespace quillon::test
