#pragma once
// The loop the POSIX ports run on in the Linux window (platform/posix/Reactor.h): Qt's own
// event loop, which runs the window. A posted task is a queued call on the thread that made
// the reactor (from any thread); a watched descriptor is a QSocketNotifier (level-triggered,
// as poll is: told each round while the descriptor is ready, and when its other end has gone
// or it failed); a timer is a QtTimer, never fired again inside its own handler.
// The ports raise their events through platform/PortEvents, so their handlers still run one
// at a time, each to its end.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <map>
#include <memory>

#include "platform/posix/Reactor.h"

namespace quillon {

class QtReactor : public Reactor {
public:
    QtReactor() = default;
    // Ends the watches left; the tasks posted and not run yet are dropped.
    ~QtReactor() override;
    QtReactor(const QtReactor&) = delete;
    QtReactor& operator=(const QtReactor&) = delete;

    void Post(std::function<void()> task) override;
    WatchId Watch(int fd, Direction direction, std::function<void()> ready) override;
    void Unwatch(WatchId watch) override;
    std::unique_ptr<Timer> NewTimer() override;

private:
    struct WatchEntry {
        QSocketNotifier* notifier;  // a child of context_
        std::shared_ptr<std::function<void()>> ready;
    };
    void Ready(WatchId watch);

    // Where posted tasks and the notifiers' signals run: the thread that made the reactor.
    QObject context_;
    WatchId nextWatch_ = 0;
    std::map<WatchId, WatchEntry> watches_;
};

}  // namespace quillon
