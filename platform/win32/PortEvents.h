#pragma once
// Raises a port's events from the event loop (platform/win32/EventLoop.h), so that they
// reach the logic between its handlers, never inside one: a port learns of received bytes
// whenever the loop's thread handles a message, and a handler may be running a modal loop
// then. The same rules as the Qt platform's (platform/qt/BetweenHandlers.h): one receive
// event is pending at a time; one that comes due while the logic's receive handler runs a
// modal loop of its own is raised again once that handler has returned; whatever was
// queued before the port closed is dropped, and so is what was queued for a port that has
// been destroyed since.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/PortError.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32Text.h"

namespace quillon {

class PortEvents {
public:
    // waiting: whether received bytes wait unread; raise: the receive event.
    PortEvents(Win32EventLoop& loop, std::function<bool()> waiting, std::function<void()> raise)
        : loop_(loop), waiting_(std::move(waiting)), raise_(std::move(raise))
    {
    }
    PortEvents(const PortEvents&) = delete;
    PortEvents& operator=(const PortEvents&) = delete;

    // Bytes have come.
    void QueueReceive()
    {
        if (queued_) return;
        queued_ = true;
        Post([this, closings = closings_] { Deliver(closings); });
    }
    // Any other event (a lost port, a note), unless the port closes before it is due.
    void Later(std::function<void()> event)
    {
        Post([this, closings = closings_, event = std::move(event)] {
            if (closings == closings_) event();
        });
    }
    // The port closed itself under the tool (its device or connection went away): report
    // is told from the event loop, unless the port closes first. Until then, every call on
    // the closed port fails with the same failure.
    void Lose(const PortError& failure, std::function<void(const PortError&)> report)
    {
        lost_ = failure;
        Later([this, failure, report = std::move(report)] {
            lost_.reset();  // told now: the port counts as closed
            report(failure);
        });
    }
    // What a call on the closed port fails with.
    PortError NotOpen(PortOperation operation) const
    {
        return lost_ ? *lost_ : PortError(operation, ERROR_INVALID_HANDLE, SystemErrorText(ERROR_INVALID_HANDLE));
    }
    // The port has closed: everything queued so far is stale.
    void Closed()
    {
        ++closings_;
        queued_ = false;
        lost_.reset();
    }
    // Changes at every closing.
    std::uint64_t Closings() const { return closings_; }

private:
    // The task runs only while this object exists.
    void Post(std::function<void()> task)
    {
        loop_.Post([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
            if (!alive.expired()) task();
        });
    }

    void Deliver(std::uint64_t closings)
    {
        if (closings != closings_) return;  // queued before the port was closed
        queued_ = false;
        if (delivering_) {
            again_ = true;
            return;
        }
        if (!waiting_()) return;
        delivering_ = true;
        raise_();  // the handler does not throw through the event loop: TForm1::Dispatch catches
        delivering_ = false;
        if (again_) {
            again_ = false;
            QueueReceive();
        }
    }

    Win32EventLoop& loop_;
    std::function<bool()> waiting_;
    std::function<void()> raise_;
    std::uint64_t closings_ = 0;
    bool queued_ = false;            // one pending receive event at a time
    bool delivering_ = false;        // the logic's receive handler is running
    bool again_ = false;             // a receive event came due while it was running
    std::optional<PortError> lost_;  // the port closed itself and has not told it yet
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quillon
