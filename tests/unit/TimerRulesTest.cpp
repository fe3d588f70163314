// The timer rules the handlers rely on, checked on the virtual clock: enabling starts a
// full interval, setting a value the timer already has changes nothing, a new interval
// restarts it, and a handler may stop or restart its own timer.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/FakeTimer.h"

namespace quillon::test {
namespace {

struct TimerRules : ::testing::Test {
    VirtualClock clock;
    FakeTimer timer{clock};
    std::vector<VirtualClock::Ms> firings;

    void SetUp() override
    {
        timer.SetInterval(500);
        timer.OnTimer = [this] { firings.push_back(clock.Now()); };
    }
};

TEST_F(TimerRules, EnablingStartsAFullIntervalAndRepeats)
{
    clock.AdvanceTo(100);
    timer.SetEnabled(true);
    clock.AdvanceTo(1700);
    EXPECT_EQ(firings, (std::vector<VirtualClock::Ms>{600, 1100, 1600}));
}

TEST_F(TimerRules, SettingTheSameValueChangesNothing)
{
    timer.SetEnabled(true);
    clock.AdvanceTo(300);
    timer.SetEnabled(true);
    timer.SetInterval(500);
    clock.AdvanceTo(600);
    EXPECT_EQ(firings, (std::vector<VirtualClock::Ms>{500}));
}

TEST_F(TimerRules, ANewIntervalRestartsTheTimer)
{
    timer.SetEnabled(true);
    clock.AdvanceTo(300);
    timer.SetInterval(2000);
    clock.AdvanceTo(2400);
    EXPECT_EQ(firings, (std::vector<VirtualClock::Ms>{2300}));
}

TEST_F(TimerRules, AHandlerThatDisablesAndReenablesGetsAFullIntervalFromItsOwnFiring)
{
    timer.OnTimer = [this] {
        firings.push_back(clock.Now());
        timer.SetEnabled(false);
        if (firings.size() < 3) timer.SetEnabled(true);
    };
    timer.SetEnabled(true);
    clock.AdvanceTo(5000);
    EXPECT_EQ(firings, (std::vector<VirtualClock::Ms>{500, 1000, 1500}));
    EXPECT_FALSE(timer.Enabled());
}

TEST(VirtualClockOrder, EventsDueAtOneMomentRunInTheOrderScheduled)
{
    VirtualClock clock;
    std::vector<int> order;
    clock.Schedule(10, [&] { order.push_back(1); });
    clock.Schedule(5, [&] { order.push_back(0); });
    clock.Schedule(10, [&] { order.push_back(2); });
    const auto cancelled = clock.Schedule(10, [&] { order.push_back(9); });
    clock.Cancel(cancelled);
    clock.AdvanceTo(10);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace quillon::test
