#include "platform/qt/QtTimer.h"

#include <algorithm>
#include <climits>

namespace quillon {

QtTimer::QtTimer()
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Timeout(); });
}

void QtTimer::Start(unsigned milliseconds)
{
    ++starts_;
    timer_.start(static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX)));
}

void QtTimer::Stop()
{
    ++starts_;
    timer_.stop();
}

void QtTimer::Timeout()
{
    if (firing_) {
        missed_ = true;
        return;
    }
    firing_ = true;
    missed_ = false;
    Fire();
    firing_ = false;
    // It came due while the handler ran, which had restarted it: once more now, from the
    // event loop after the events due, and a full interval before the next.
    if (!missed_) return;
    missed_ = false;
    const std::uint64_t now = starts_;
    QMetaObject::invokeMethod(
        &timer_,
        [this, now] {
            if (starts_ != now || !timer_.isActive()) return;  // stopped or restarted since
            timer_.start();
            Timeout();
        },
        Qt::QueuedConnection);
}

}  // namespace quillon
