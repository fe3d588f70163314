#pragma once
// A repeating timer as the upgrade logic relies on it: setting Enabled or Interval to
// the value it already has changes nothing; any other value restarts the timer, so the
// next firing comes one full interval later (or none when disabled).
#include <functional>

namespace quillon {

class Timer {
public:
    virtual ~Timer() = default;

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void SetInterval(unsigned milliseconds);
    unsigned Interval() const { return interval_; }

    std::function<void()> OnTimer;

protected:
    // (Re)starts the timer: the first firing one full interval from now, then periodic.
    virtual void Start(unsigned milliseconds) = 0;
    virtual void Stop() = 0;
    void Fire()
    {
        if (OnTimer) OnTimer();
    }

private:
    bool enabled_ = false;
    unsigned interval_ = 1000;
};

}  // namespace quillon
