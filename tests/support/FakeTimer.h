#pragma once
// A timer on the virtual clock: fires every interval from the moment it was (re)started.
// As on the real platforms, it is never fired again inside its own handler (a handler that
// runs a modal loop, in which the clock goes on): a firing that comes due meanwhile comes
// as soon as the handler has returned.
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
    bool firing_ = false;  // its handler runs
    bool owed_ = false;    // a firing came due while it ran
};

}  // namespace quillon::test
