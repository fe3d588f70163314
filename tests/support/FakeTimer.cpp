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
    owed_ = false;
}

void FakeTimer::Arm(VirtualClock::Ms at)
{
    pending_ = clock_.Schedule(at, [this, at] {
        pending_ = 0;
        // The next firing is due before the handler runs, so that the handler may
        // stop or restart the timer.
        Arm(at + Interval());
        if (firing_) {
            owed_ = true;
            return;
        }
        firing_ = true;
        Fire();
        firing_ = false;
        if (owed_) {
            // What came due while the handler ran comes now, and the period from here.
            clock_.Cancel(pending_);
            owed_ = false;
            Arm(clock_.Now());
        }
    });
}

}  // namespace quillon::test
