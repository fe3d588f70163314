// The timer on QTimer keeps the rules the handlers rely on. Real time, so only bounds
// that a late event loop cannot break: a lower bound for "not before", and for "no
// restart" a pattern that would never fire at all if the timer restarted.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <vector>

#include "platform/qt/QtTimer.h"

namespace quillon::test {
namespace {

struct QtTimerTest : ::testing::Test {
    QtTimer timer;
    QElapsedTimer clock;
    std::vector<qint64> firings;

    void SetUp() override
    {
        clock.start();
        timer.OnTimer = [this] { firings.push_back(clock.elapsed()); };
    }
};

TEST_F(QtTimerTest, FiresEveryIntervalUntilDisabled)
{
    timer.SetInterval(20);
    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firings.size() >= 3; }, 5000));
    EXPECT_GE(firings[0], 19);
    timer.SetEnabled(false);
    const auto count = firings.size();
    QTest::qWait(100);
    EXPECT_EQ(firings.size(), count);
}

TEST_F(QtTimerTest, EnablingARunningTimerAgainDoesNotRestartIt)
{
    timer.SetInterval(200);
    timer.SetEnabled(true);
    // Were each of these a restart, the timer would never reach its interval.
    for (int i = 0; i < 12 && firings.empty(); ++i) {
        QTest::qWait(50);
        timer.SetEnabled(true);
        timer.SetInterval(200);
    }
    EXPECT_FALSE(firings.empty());
}

TEST_F(QtTimerTest, ANewIntervalRestartsTheTimer)
{
    timer.SetInterval(200);
    timer.SetEnabled(true);
    QTest::qWait(120);
    const qint64 restartedAt = clock.elapsed();
    timer.SetInterval(150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !firings.empty(); }, 5000));
    EXPECT_GE(firings[0], restartedAt + 149);  // not at the old 200 ms
}

}  // namespace
}  // namespace quillon::test
