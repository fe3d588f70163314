#include "tests/support/FakeTimer.h"

namespace quillon::test {

void FakeTimer::Start(unsigned milliseconds)
{
    Stop();
    Arm(clock_.Now() + milliseconds);
}

void FakeTimer::Stop()
{
    if (pending_ != 0) clock_.Cancel(pending_);
    pending_ = 0;
}

void FakeTimer::Arm(VirtualClock::Ms at)
{
    pending_ = clock_.Schedule(at, [this, at] {
        pending_ = 0;
        // The next firing is due before the handler runs, so that the handler may
        // stop or restart the timer.
        Arm(at + Interval());
        Fire();
    });
}

}  // namespace quillon::test
