#pragma once
// Raises a port's events from Qt's event loop, so that they reach the logic between its
// handlers, never inside one: Qt may report received bytes inside a synchronous write,
// that is inside a running handler. One receive event is pending at a time; one that
// comes due while the logic's receive handler runs an event loop of its own (a message
// box) is raised again once that handler has returned. Whatever was queued before the
// port closed is dropped.
#include <QObject>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/PortError.h"

namespace quillon {

class BetweenHandlers {
public:
    // context: the port's Qt object, whose event loop raises the events; waiting: whether
    // received bytes wait unread; raise: the receive event.
    BetweenHandlers(QObject& context, std::function<bool()> waiting, std::function<void()> raise)
        : context_(context), waiting_(std::move(waiting)), raise_(std::move(raise))
    {
    }

    // Bytes have come.
    void QueueReceive()
    {
        if (queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(
            &context_, [this, closings = closings_] { Deliver(closings); }, Qt::QueuedConnection);
    }
    // Any other event (a lost port, a note), unless the port closes before it is due.
    void Later(std::function<void()> event)
    {
        QMetaObject::invokeMethod(
            &context_,
            [this, closings = closings_, event = std::move(event)] {
                if (closings == closings_) event();
            },
            Qt::QueuedConnection);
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
        return lost_ ? *lost_ : PortError(operation, EBADF, std::strerror(EBADF));
    }
    // The port has closed: everything queued so far is stale.
    void Closed()
    {
        ++closings_;
        queued_ = false;
        lost_.reset();
    }
    // Changes at every closing, so that a write waiting for its bytes can tell the port
    // went away under it.
    std::uint64_t Closings() const { return closings_; }

private:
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

    QObject& context_;
    std::function<bool()> waiting_;
    std::function<void()> raise_;
    std::uint64_t closings_ = 0;
    bool queued_ = false;            // one pending receive event at a time
    bool delivering_ = false;        // the logic's receive handler is running
    bool again_ = false;             // a receive event came due while it was running
    std::optional<PortError> lost_;  // the port closed itself and has not told it yet
};

}  // namespace quillon
