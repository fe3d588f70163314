#pragma once
// A timer on the event loop's schedule (platform/posix/EventLoop.h): fires between events,
// precise to the millisecond, because the pacing tick runs every 10 ms. Start restarts a
// running timer, which is what a new interval or enabling asks for.
#include "platform/Timer.h"
#include "platform/posix/EventLoop.h"

namespace quillon {

class PosixTimer : public Timer {
public:
    explicit PosixTimer(PosixEventLoop& loop) : loop_(loop), id_(loop.AddTimer([this] { Fire(); })) {}
    ~PosixTimer() override { loop_.RemoveTimer(id_); }
    PosixTimer(const PosixTimer&) = delete;
    PosixTimer& operator=(const PosixTimer&) = delete;

protected:
    void Start(unsigned milliseconds) override { loop_.StartTimer(id_, milliseconds); }
    void Stop() override { loop_.StopTimer(id_); }

private:
    PosixEventLoop& loop_;
    PosixEventLoop::TimerId id_;
};

}  // namespace quillon
