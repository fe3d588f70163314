#pragma once
// A timer on QTimer. Millisecond precision, because the pacing tick runs every 10 ms.
// QTimer::start restarts a running timer, which is what a new interval or enabling asks for.
#include <QTimer>

#include "platform/Timer.h"

namespace quillon {

class QtTimer : public Timer {
public:
    QtTimer();

protected:
    void Start(unsigned milliseconds) override;
    void Stop() override;

private:
    QTimer timer_;
};

}  // namespace quillon
