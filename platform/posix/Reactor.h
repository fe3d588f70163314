#pragma once
// What the POSIX ports ask of the event loop that runs them: a task posted to it, a
// descriptor watched for reading or for writing, and timers. The command line's poll loop
// (platform/posix/EventLoop.h) is one; the Linux window's Qt loop (platform/qt/QtReactor.h,
// through QSocketNotifier and QTimer) is another, so that both faces run the same serial
// and network ports. Whatever implements it keeps the rules the logic relies on: a handler
// runs to its end before the next event is handled, and a timer is never fired again
// inside its own handler (tests/contract/ReactorContract.h holds both loops to them).
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Timer.h"

namespace quillon {

class Reactor {
public:
    virtual ~Reactor() = default;

    // Runs the task from the loop, after the events already due. From any thread.
    virtual void Post(std::function<void()> task) = 0;

    // Calls `ready` from the loop each time the descriptor is ready (level-triggered, as
    // poll reports it) until unwatched: readable, or for Writing writable; a descriptor
    // whose other end has gone or that failed counts as ready, so that the next call on it
    // tells why. `ready` may find nothing to do (another handler took what there was) and
    // may unwatch. Unwatch before the descriptor is closed; nothing for a watch that ended.
    enum class Direction { Reading, Writing };
    using WatchId = std::uint64_t;
    virtual WatchId Watch(int fd, Direction direction, std::function<void()> ready) = 0;
    virtual void Unwatch(WatchId watch) = 0;

    // A timer on this loop's schedule, millisecond-precise (the pacing tick is 10 ms).
    virtual std::unique_ptr<Timer> NewTimer() = 0;
};

}  // namespace quillon
