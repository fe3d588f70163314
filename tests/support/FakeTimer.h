#pragma once
// A timer on the virtual clock: fires every interval from the moment it was (re)started.
#include "platform/Timer.h"
#include "tests/support/VirtualClock.h"

namespace quillon::test {

class FakeTimer : public Timer {
public:
    explicit FakeTimer(VirtualClock& clock) : clock_(clock) {}
    ~FakeTimer() override { Stop(); }

    // The moment of the next firing, or 0 when none is due.
    VirtualClock::Ms NextFiring() const { return next_; }

protected:
    void Start(unsigned milliseconds) override;
    void Stop() override;

private:
    void Arm(VirtualClock::Ms at);

    VirtualClock& clock_;
    VirtualClock::EventId pending_ = 0;
    VirtualClock::Ms next_ = 0;
};

}  // namespace quillon::test
