/*
 * Turns changed settings into calls of Start and Stop.
 */
#include "platform/Timer.h"

namespace quillon {

void Timer::SetEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_)
        Start(interval_);
    else
        Stop();
}

void Timer::SetInterval(unsigned milliseconds)
{
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    // A disabled timer only stores the interval; SetEnabled(true) starts with it.
    if (enabled_) Start(interval_);
}

}  // namespace quillon
