// The timer on QTimer keeps the rules the handlers rely on. Real time, so only bounds
// that a late event loop cannot break: a lower bound for "not before", and for "no
// restart" a pattern that would never fire at all if the timer restarted.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <vector>

#include "platform/qt/QtTimer.h"
#include "tests/support/Patience.h"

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return firings.size() >= 3; }, kPatienceMs));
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
    // The new interval must come before the old one ran out, or the old firing cannot be
    // told from the new: 300 ms into a second leaves a busy machine 700 ms to come back,
    // and one so busy that it did not sets the scene again.
    qint64 restartedAt = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        timer.SetEnabled(false);
        firings.clear();
        timer.SetInterval(1000);
        timer.SetEnabled(true);
        QTest::qWait(300);
        restartedAt = clock.elapsed();
        if (firings.empty()) break;
    }
    ASSERT_TRUE(firings.empty()) << "the event loop was never back within a second";
    timer.SetInterval(900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !firings.empty(); }, kPatienceMs));
    EXPECT_GE(firings[0], restartedAt + 899);  // not at the old second
}

}  // namespace
}  // namespace quillon::test
