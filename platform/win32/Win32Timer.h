#pragma once
// A timer on the event loop's schedule (platform/win32/EventLoop.h): fires on the logic's
// thread, between events, precise to a fraction of a millisecond where Windows allows it,
// because the pacing tick runs every 10 ms. Start restarts a running timer, which is what
// a new interval or enabling asks for.
#include "platform/Timer.h"
#include "platform/win32/EventLoop.h"

namespace quillon {

class Win32Timer : public Timer {
public:
    explicit Win32Timer(Win32EventLoop& loop) : loop_(loop), id_(loop.AddTimer([this] { Fire(); })) {}
    ~Win32Timer() override { loop_.RemoveTimer(id_); }
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

protected:
    void Start(unsigned milliseconds) override { loop_.StartTimer(id_, milliseconds); }
    void Stop() override { loop_.StopTimer(id_); }

private:
    Win32EventLoop& loop_;
    Win32EventLoop::TimerId id_;
};

}  // namespace quillon
