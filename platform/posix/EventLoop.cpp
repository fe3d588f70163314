#include "platform/posix/EventLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "platform/posix/PosixTimer.h"

namespace quillon {

namespace {

void MakeNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// What poll reports for a descriptor whose other end has gone or that failed: ready
// whichever way it is watched, so that the next call on it tells why. (A pseudo-terminal
// whose device end closed polls POLLIN | POLLHUP | POLLERR, and reads as the end of the
// file; writing to it fails with EIO.)
constexpr short kGoneOrFailed = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

PosixEventLoop::PosixEventLoop()
{
    int ends[2];
    if (pipe(ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
    MakeNonBlocking(wakeRead_);
    MakeNonBlocking(wakeWrite_);
}

PosixEventLoop::~PosixEventLoop()
{
    close(wakeRead_);
    close(wakeWrite_);
}

int PosixEventLoop::Run()
{
    while (!quit_) RunOnce(std::chrono::milliseconds::max());
    quit_ = false;
    return status_;
}

void PosixEventLoop::Quit(int status)
{
    status_ = status;
    quit_ = true;
    if (!wakePending_.exchange(true)) (void)!write(wakeWrite_, "q", 1);
}

void PosixEventLoop::Post(std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    // One byte wakes the wait however many tasks come before the loop takes them.
    if (!wakePending_.exchange(true)) (void)!write(wakeWrite_, "t", 1);
}

int PosixEventLoop::PollTimeout(std::chrono::milliseconds wait) const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& [id, entry] : timers_) {
        if (entry->active && !entry->firing && (!earliest || entry->due < *earliest)) earliest = entry->due;
    }
    std::chrono::milliseconds timeout = wait;
    if (earliest) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*earliest - Clock::now());
        timeout = std::min(timeout, std::max(left, std::chrono::milliseconds(0)));
    }
    if (timeout == std::chrono::milliseconds::max()) return -1;
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
}

void PosixEventLoop::RunOnce(std::chrono::milliseconds wait)
{
    std::size_t posted = 0;
    {
        const std::lock_guard<std::mutex> lock(tasksMutex_);
        posted = tasks_.size();
    }
    // The descriptors this round waits on: the wake-up pipe, the stop signals', the watched.
    std::vector<pollfd> polled{{wakeRead_, POLLIN, 0}};
    if (stopSignals_) polled.push_back({stopSignals_->Fd(), POLLIN, 0});
    const std::size_t firstWatch = polled.size();
    std::vector<WatchId> watched;
    for (const auto& [id, entry] : watches_) {
        polled.push_back({entry->fd, static_cast<short>(entry->direction == Direction::Reading ? POLLIN : POLLOUT), 0});
        watched.push_back(id);
    }
    const int ready = poll(polled.data(), polled.size(), posted > 0 ? 0 : PollTimeout(wait));
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    if (ready < 0) {
        // A signal came: its byte is in the stop pipe, and the next round reads it.
        for (pollfd& each : polled) each.revents = 0;
    }

    if (polled[0].revents & POLLIN) {
        char drained[64];
        while (read(wakeRead_, drained, sizeof drained) > 0) {
        }
        wakePending_ = false;
        const std::lock_guard<std::mutex> lock(tasksMutex_);
        posted = tasks_.size();
    }
    RunPostedTasks(posted);

    if (stopSignals_ && !quit_ && (polled[1].revents & POLLIN)) {
        for (int count = stopSignals_->Take(); count > 0 && !quit_; --count) {
            if (StopRequested) StopRequested();
        }
    }

    for (std::size_t i = firstWatch; i < polled.size() && !quit_; ++i) {
        const short wanted = polled[i].events | kGoneOrFailed;
        if ((polled[i].revents & wanted) == 0) continue;
        // Unwatched by a handler before in this round: not told; the entry lives while it runs.
        const auto found = watches_.find(watched[i - firstWatch]);
        if (found == watches_.end()) continue;
        const std::shared_ptr<WatchEntry> entry = found->second;
        entry->ready();
    }

    if (!quit_) FireDueTimers();
}

void PosixEventLoop::RunPostedTasks(std::size_t count)
{
    // One at a time from the front: a task that runs rounds of its own takes the later
    // tasks from the same queue, so every task still runs in the order it was posted.
    for (; count > 0 && !quit_; --count) {
        std::function<void()> task;
        {
            const std::lock_guard<std::mutex> lock(tasksMutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void PosixEventLoop::FireDueTimers()
{
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<Clock::time_point, TimerId>> due;
    for (const auto& [id, entry] : timers_) {
        if (entry->active && !entry->firing && entry->due <= now) due.emplace_back(entry->due, id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        if (quit_) return;
        // A handler before may have stopped, restarted or removed it.
        const auto found = timers_.find(id);
        if (found == timers_.end()) continue;
        const std::shared_ptr<TimerEntry> entry = found->second;
        if (!entry->active || entry->firing || entry->due != when) continue;
        // The next firing one interval after this one was due, as long as the loop keeps
        // up; one interval from now when it has fallen behind by more than an interval.
        entry->due += entry->interval;
        if (entry->due <= now) entry->due = now + entry->interval;
        entry->firing = true;
        entry->fire();  // the logic catches what its handlers throw
        entry->firing = false;
    }
}

PosixEventLoop::WatchId PosixEventLoop::Watch(int fd, Direction direction, std::function<void()> ready)
{
    watches_.emplace(++nextWatch_, std::make_shared<WatchEntry>(WatchEntry{fd, direction, std::move(ready)}));
    return nextWatch_;
}

void PosixEventLoop::Unwatch(WatchId watch)
{
    watches_.erase(watch);
}

std::unique_ptr<Timer> PosixEventLoop::NewTimer()
{
    return std::make_unique<PosixTimer>(*this);
}

PosixEventLoop::TimerId PosixEventLoop::AddTimer(std::function<void()> fire)
{
    auto entry = std::make_shared<TimerEntry>();
    entry->fire = std::move(fire);
    timers_.emplace(++nextTimer_, std::move(entry));
    return nextTimer_;
}

void PosixEventLoop::StartTimer(TimerId timer, unsigned milliseconds)
{
    const auto found = timers_.find(timer);
    if (found == timers_.end()) return;
    TimerEntry& entry = *found->second;
    entry.active = true;
    entry.interval = std::chrono::milliseconds(milliseconds);
    entry.due = Clock::now() + entry.interval;
}

void PosixEventLoop::StopTimer(TimerId timer)
{
    const auto found = timers_.find(timer);
    if (found != timers_.end()) found->second->active = false;
}

void PosixEventLoop::RemoveTimer(TimerId timer)
{
    timers_.erase(timer);
}

void PosixEventLoop::HearStopSignals()
{
    if (!stopSignals_) stopSignals_ = std::make_unique<StopSignals>();
}

}  // namespace quillon
