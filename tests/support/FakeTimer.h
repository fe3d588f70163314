#pragma once
// A timer on the virtual clock: fires every interval from the moment it was (re)started.
#include "platform/Timer.h"
#include "tests/support/VirtualClock.h"

namespace quillon::test {

class FakeTimer : public Timer {
public:
    explicit FakeTimer(VirtualClock& clock) : clock_(clock) {}
    ~FakeTimer() override { Stop(); }

protected:
    void Start(unsigned milliseconds) override;
    void Stop() override;

private:
    void Arm(VirtualClock::Ms at);

    VirtualClock& clock_;
    VirtualClock::EventId pending_ = 0;
};

}  // namespace quillon::test
