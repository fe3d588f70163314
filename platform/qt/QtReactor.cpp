#include "platform/qt/QtReactor.h"

#include "platform/qt/QtTimer.h"

namespace quillon {

QtReactor::~QtReactor()
{
    // The notifiers go with context_, their parent; none is told any more.
    for (auto& [id, entry] : watches_) entry.notifier->setEnabled(false);
    watches_.clear();
}

void QtReactor::Post(std::function<void()> task)
{
    // Queued even from the reactor's own thread: the task runs once the event under way
    // has been handled, never inside it. Tasks run in the order they were posted.
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

Reactor::WatchId QtReactor::Watch(int fd, Direction direction, std::function<void()> ready)
{
    const WatchId id = ++nextWatch_;
    auto* notifier = new QSocketNotifier(
        static_cast<qintptr>(fd), direction == Direction::Reading ? QSocketNotifier::Read : QSocketNotifier::Write,
        &context_);
    QObject::connect(notifier, &QSocketNotifier::activated, &context_, [this, id] { Ready(id); });
    watches_.emplace(id, WatchEntry{notifier, std::make_shared<std::function<void()>>(std::move(ready))});
    return id;
}

void QtReactor::Ready(WatchId watch)
{
    // Ended by a handler before in this round: not told (its descriptor may be closed, its
    // number given to another).
    const auto found = watches_.find(watch);
    if (found == watches_.end()) return;
    // The handler lives while it runs, should it end its own watch.
    const std::shared_ptr<std::function<void()>> ready = found->second.ready;
    (*ready)();
}

void QtReactor::Unwatch(WatchId watch)
{
    const auto found = watches_.find(watch);
    if (found == watches_.end()) return;
    QSocketNotifier* notifier = found->second.notifier;
    watches_.erase(found);
    // Told no more from now on, so that the descriptor may be closed at once. Destroyed
    // from the event loop: the watch may end inside its own handler, that is inside the
    // notifier's activated signal, where the notifier must not be deleted.
    notifier->setEnabled(false);
    notifier->deleteLater();
}

std::unique_ptr<Timer> QtReactor::NewTimer()
{
    return std::make_unique<QtTimer>();
}

}  // namespace quillon
