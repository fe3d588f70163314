#pragma once
// The event loop of a program on the Win32 API. One thread runs the logic, and every
// event reaches it as a message to a hidden (message-only) window of that thread: a timer
// coming due, a port's signal, a task posted, a stop asked for from the console. So
// whatever pumps the thread's messages runs the events: Run below, and just as well a
// modal loop of Windows' own (a message box, the open-file dialog), inside which timers
// and receive events go on as the logic expects. A private wait loop could not give that:
// a modal loop would never run it.
//
// The waits themselves happen on threads of Windows' thread pool, which turn each into a
// posted message:
// - The timers share one waitable timer, set to the earliest due time. Where Windows has
//   them (Windows 10 1803 and later, Wine) it is a high-resolution timer, precise to a
//   fraction of a millisecond; elsewhere the system's timer resolution is raised to 1 ms
//   while the loop exists. (SetTimer's messages come at the system's 15.6 ms tick at
//   best, which would stretch the 10 ms pacing tick, and with it every page, by half.)
// - A watched kernel object (a port's overlapped read, a socket's event) is waited for
//   once per Watch; the port watches it again once it has taken what came.
// Events run one at a time and each handler runs to its end before the next, unless the
// handler itself runs a modal loop; a timer is never fired again inside its own handler.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quillon {

class Win32EventLoop {
public:
    // Made on the thread that runs the logic; used from that thread only, but for Post.
    Win32EventLoop();
    ~Win32EventLoop();
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    // Handles the thread's messages, one at a time, until Quit; returns Quit's status.
    int Run();
    void Quit(int status);

    // Runs the task on the loop's thread, after the messages queued before it. From any
    // thread.
    void Post(std::function<void()> task);

    // Timers: fire is called every interval from the last start until stopped.
    using TimerId = std::uint64_t;
    TimerId AddTimer(std::function<void()> fire);
    // (Re)starts the timer: the first firing one full interval from now.
    void StartTimer(TimerId timer, unsigned milliseconds);
    void StopTimer(TimerId timer);
    void RemoveTimer(TimerId timer);
    // Whether the timers keep time to better than a millisecond or two: a high-resolution
    // waitable timer, or the system's timer resolution raised.
    bool PreciseTimers() const { return precise_; }

    // A kernel object (an event) whose signal becomes one call of `signalled` on the loop's
    // thread. Unwatch before the object is closed; nothing when it was told already.
    using WatchId = std::uint64_t;
    WatchId Watch(void* object, std::function<void()> signalled);
    void Unwatch(WatchId watch);

    // Ctrl-C, Ctrl-Break and the console window closing, from now on until the loop is
    // destroyed: StopRequested is told between events (Windows raises them on a thread of
    // its own). When the console window closes, Windows ends the program as soon as it has
    // been told, so the telling waits up to 4.5 s for the loop to end first.
    void HearConsoleStops();
    std::function<void()> StopRequested;

    // Offered each message Run takes from the queue (a MSG) before it is dispatched, for a
    // window program's keyboard navigation (IsDialogMessage): true when it took the message.
    std::function<bool(void* message)> PreTranslate;

private:
    using Clock = std::chrono::steady_clock;
    struct TimerEntry {
        std::function<void()> fire;
        bool active = false;
        bool firing = false;  // its handler runs: not fired again until it has returned
        Clock::duration interval{};
        Clock::time_point due{};
    };
    struct WatchEntry;
    // The functions Windows calls: the window's procedure, the thread pool's callbacks, the
    // console's control handler.
    struct Procedures;
    friend struct Procedures;

    void RunTask(std::uint64_t id);
    void Tick();
    void Reprogram();
    void Signalled(WatchId watch);

    void* window_ = nullptr;

    std::mutex tasksMutex_;
    std::uint64_t nextTask_ = 0;
    std::map<std::uint64_t, std::function<void()>> tasks_;

    void* waitableTimer_ = nullptr;
    void* timerWait_ = nullptr;
    bool precise_ = false;
    bool raisedResolution_ = false;
    std::atomic<bool> tickPosted_{false};
    std::optional<Clock::time_point> programmed_;  // when the waitable timer is set to signal
    TimerId nextTimer_ = 0;
    std::map<TimerId, std::shared_ptr<TimerEntry>> timers_;

    WatchId nextWatch_ = 0;
    std::map<WatchId, std::unique_ptr<WatchEntry>> watches_;

    bool hearsConsole_ = false;
    bool quit_ = false;
    int status_ = 0;
};

}  // namespace quillon
