#pragma once
// A timer on QTimer. Millisecond precision, because the pacing tick runs every 10 ms.
// QTimer::start restarts a running timer, which is what a new interval or enabling asks for.
// Never fired again inside its own handler: Qt holds a timer back while its handler runs a
// loop of its own (a modal wait), but not one that the handler restarted, which QTimer
// registers afresh; such a firing is held here and comes once the handler has returned,
// as the poll loop's timers do.
#include <QTimer>
#include <cstdint>

#include "platform/Timer.h"

namespace quillon {

class QtTimer : public Timer {
public:
    QtTimer();

protected:
    void Start(unsigned milliseconds) override;
    void Stop() override;

private:
    void Timeout();

    QTimer timer_;
    bool firing_ = false;       // its handler runs
    bool missed_ = false;       // it came due meanwhile
    std::uint64_t starts_ = 0;  // each start and stop: a held firing is for this run only
};

}  // namespace quillon
