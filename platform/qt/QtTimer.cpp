/*
 * Runs a Timer on a QTimer whose timeout calls Fire().
 */
#include "platform/qt/QtTimer.h"

#include <algorithm>
#include <climits>

namespace quillon {

QtTimer::QtTimer()
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Fire(); });
}

void QtTimer::Start(unsigned milliseconds)
{
    // Capped because a larger unsigned value would turn negative as int.
    timer_.start(static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX)));
}

void QtTimer::Stop()
{
    timer_.stop();
}

}  // namespace quillon
