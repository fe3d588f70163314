#pragma once
// Raises a port's events from the platform's event loop, so that they reach the logic
// between its handlers, never inside one: a toolkit may report received bytes inside a
// synchronous write, that is inside a running handler. One receive event is pending at a
// time; one that comes due while the logic's receive handler is running is raised again
// once that handler has returned. Whatever was queued before the port closed is dropped,
// and so is what was queued for a port that has been destroyed since. Plain code: each
// platform's ports give it their loop's way of posting a task.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/PortError.h"

namespace quillon {

class PortEvents {
public:
    // Runs a task from the event loop, after the events already due.
    using Post = std::function<void(std::function<void()>)>;

    // waiting: whether received bytes wait unread; raise: the receive event; notOpen: what
    // a call on a port that is not open fails with, unless the port was lost.
    PortEvents(Post post, std::function<bool()> waiting, std::function<void()> raise,
               std::function<PortError(PortOperation)> notOpen);
    PortEvents(const PortEvents&) = delete;
    PortEvents& operator=(const PortEvents&) = delete;

    // Bytes have come.
    void QueueReceive();
    // Any other event (a lost port, a note), unless the port closes before it is due.
    void Later(std::function<void()> event);
    // The port closed itself under the tool (its device or connection went away): report
    // is told from the event loop, unless the port closes first. Until then, every call on
    // the closed port fails with the same failure.
    void Lose(const PortError& failure, std::function<void(const PortError&)> report);
    // What a call on the closed port fails with.
    PortError NotOpen(PortOperation operation) const;
    // The port has closed: everything queued so far is stale.
    void Closed();
    // Changes at every closing, so that a write waiting for its bytes can tell the port
    // went away under it.
    std::uint64_t Closings() const { return closings_; }

private:
    // The task runs only while this object exists.
    void PostHere(std::function<void()> task);
    void Deliver(std::uint64_t closings);

    Post post_;
    std::function<bool()> waiting_;
    std::function<void()> raise_;
    std::function<PortError(PortOperation)> notOpen_;
    std::uint64_t closings_ = 0;
    bool queued_ = false;            // one pending receive event at a time
    bool delivering_ = false;        // the logic's receive handler is running
    bool again_ = false;             // a receive event came due while it was running
    std::optional<PortError> lost_;  // the port closed itself and has not told it yet
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quillon
