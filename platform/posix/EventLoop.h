#pragma once
// The event loop of a program without a window on POSIX (quillon-flash on Linux; the
// same calls exist on macOS and the BSDs): one thread waits in poll for what comes next,
// a timer coming due (the earliest of them sets poll's time-out; a monotonic clock,
// millisecond-precise, as the 10 ms pacing tick needs), a watched descriptor ready, a
// task posted (from any thread: a self-pipe wakes the wait), SIGINT or SIGTERM
// (platform/posix/StopSignals.h). Events are handled one at a time, each handler to its
// end before the next; a timer is never fired again inside its own handler. A handler may
// itself run rounds of the loop (RunOnce: a wait that keeps the other events going, as a
// window's modal loop does); the posted tasks still run in the order they were posted.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/posix/Reactor.h"
#include "platform/posix/StopSignals.h"

namespace quillon {

class PosixEventLoop : public Reactor {
public:
    // Throws std::system_error when its wake-up pipe cannot be made.
    PosixEventLoop();
    ~PosixEventLoop() override;
    PosixEventLoop(const PosixEventLoop&) = delete;
    PosixEventLoop& operator=(const PosixEventLoop&) = delete;

    // Handles the events, round after round, until Quit; returns Quit's status. A Quit
    // that came before makes it return at once.
    int Run();
    void Quit(int status);
    // One round: waits until something is due, for `wait` at most, then handles what is
    // due, in this order: the tasks posted before the round (the first of them at once,
    // without waiting), a stop signal, the ready descriptors, the timers due (the earliest
    // first). Stops short after a Quit.
    void RunOnce(std::chrono::milliseconds wait);

    void Post(std::function<void()> task) override;
    WatchId Watch(int fd, Direction direction, std::function<void()> ready) override;
    void Unwatch(WatchId watch) override;
    std::unique_ptr<Timer> NewTimer() override;

    // The timers (PosixTimer): fire is called every interval from the last start until
    // stopped.
    using TimerId = std::uint64_t;
    TimerId AddTimer(std::function<void()> fire);
    // (Re)starts the timer: the first firing one full interval from now.
    void StartTimer(TimerId timer, unsigned milliseconds);
    void StopTimer(TimerId timer);
    void RemoveTimer(TimerId timer);

    // SIGINT and SIGTERM from now on, until the loop is destroyed: StopRequested is told
    // between events, once for each signal. Before, they end the program as usual.
    // Throws std::system_error when they cannot be heard.
    void HearStopSignals();
    std::function<void()> StopRequested;

private:
    using Clock = std::chrono::steady_clock;
    struct TimerEntry {
        std::function<void()> fire;
        bool active = false;
        bool firing = false;  // its handler runs: not fired again until it has returned
        Clock::duration interval{};
        Clock::time_point due{};
    };
    struct WatchEntry {
        int fd;
        Direction direction;
        std::function<void()> ready;
    };

    // poll's time-out: until the earliest timer, rounded up (poll counts in whole
    // milliseconds, and waking before the due time would only wait again), `wait` at most.
    int PollTimeout(std::chrono::milliseconds wait) const;
    void RunPostedTasks(std::size_t count);
    void FireDueTimers();

    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> wakePending_{false};  // a byte is in the pipe, or about to be

    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;

    TimerId nextTimer_ = 0;
    std::map<TimerId, std::shared_ptr<TimerEntry>> timers_;
    WatchId nextWatch_ = 0;
    std::map<WatchId, std::shared_ptr<WatchEntry>> watches_;

    std::unique_ptr<StopSignals> stopSignals_;
    bool quit_ = false;
    int status_ = 0;
};

}  // namespace quillon
