/*
 * Defers a port's events to the event loop, so that they run later as posted tasks. Each task
 * remembers the closings_ count at queueing, and Closed raises that count, which turns older tasks
 * into no-ops.
 */
#include "platform/PortEvents.h"

namespace quillon {

PortEvents::PortEvents(Post post, std::function<bool()> waiting, std::function<void()> raise,
                       std::function<PortError(PortOperation)> notOpen)
    : post_(std::move(post)), waiting_(std::move(waiting)), raise_(std::move(raise)), notOpen_(std::move(notOpen))
{
}

void PortEvents::QueueReceive()
{
    if (queued_) return;
    queued_ = true;
    PostHere([this, closings = closings_] { Deliver(closings); });
}

void PortEvents::Later(std::function<void()> event)
{
    PostHere([this, closings = closings_, event = std::move(event)] {
        if (closings == closings_) event();
    });
}

void PortEvents::Lose(const PortError& failure, std::function<void(const PortError&)> report)
{
    // Set at once, so NotOpen gives this failure before the report runs. Lose must follow Closed,
    // which would otherwise clear lost_ and make the report stale.
    lost_ = failure;
    Later([this, failure, report = std::move(report)] {
        lost_.reset();  // told now: the port counts as closed
        report(failure);
    });
}

PortError PortEvents::NotOpen(PortOperation operation) const
{
    return lost_ ? *lost_ : notOpen_(operation);
}

void PortEvents::Closed()
{
    ++closings_;
    // A stale Deliver returns before resetting this flag, so without the reset here no later
    // receive event would be queued.
    queued_ = false;
    lost_.reset();
}

void PortEvents::PostHere(std::function<void()> task)
{
    // The weak pointer is tested before the task touches the object.
    post_([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
        if (!alive.expired()) task();
    });
}

void PortEvents::Deliver(std::uint64_t closings)
{
    if (closings != closings_) return;  // queued before the port was closed
    queued_ = false;
    if (delivering_) {
        again_ = true;
        return;
    }
    // The bytes may have been read since the event was queued.
    if (!waiting_()) return;
    delivering_ = true;
    raise_();  // the handler does not throw through the event loop: TForm1::Dispatch catches
    delivering_ = false;
    if (again_) {
        again_ = false;
        QueueReceive();
    }
}

}  // namespace quillon
