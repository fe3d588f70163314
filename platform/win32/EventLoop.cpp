#include "platform/win32/EventLoop.h"

#include <windows.h>
// After windows.h:
#include <mmsystem.h>

#include <algorithm>
#include <system_error>

namespace quillon {

namespace {

constexpr wchar_t kClassName[] = L"QuillonEventLoop";
// The window property that marks a loop that hears the console's stop requests.
constexpr wchar_t kHearsConsoleProperty[] = L"QuillonHearsConsole";

enum Message : UINT {
    kTask = WM_APP + 1,  // wParam: the task's number
    kTick,               // the waitable timer signalled
    kSignal,             // wParam: the watch's number
    kStop,               // the console asked the program to stop
    kWake,               // Quit: GetMessage returns
};

// Not defined by the headers for Windows 7; Windows before 10 1803 refuses it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

std::system_error SystemFailure(const char* what)
{
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// The loops of this process that hear the console: message-only windows of the class
// are found across all processes, so the process is checked too.
template <typename Visit>
void ForEachConsoleLoop(Visit visit)
{
    for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, kClassName, nullptr)) != nullptr;) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && GetPropW(window, kHearsConsoleProperty) != nullptr) visit(window);
    }
}

}  // namespace

struct Win32EventLoop::WatchEntry {
    // What the thread pool's callback needs: the window to post to and the watch's number.
    struct Context {
        HWND window;
        WatchId watch;
    };
    Context context;
    HANDLE wait = nullptr;
    std::function<void()> signalled;
};

struct Win32EventLoop::Procedures {
    static LRESULT CALLBACK Window(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (loop == nullptr) return DefWindowProcW(window, message, wParam, lParam);
        switch (message) {
        case kTask:
            loop->RunTask(static_cast<std::uint64_t>(wParam));
            return 0;
        case kTick:
            loop->Tick();
            return 0;
        case kSignal:
            loop->Signalled(static_cast<WatchId>(wParam));
            return 0;
        case kStop:
            if (loop->StopRequested) loop->StopRequested();
            return 0;
        case kWake:
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // On a thread of the pool: one message at a time, however often the timer signals
    // while the loop is busy.
    static void CALLBACK TimerSignalled(void* context, BOOLEAN)
    {
        auto* loop = static_cast<Win32EventLoop*>(context);
        if (!loop->tickPosted_.exchange(true)) PostMessageW(static_cast<HWND>(loop->window_), kTick, 0, 0);
    }

    static void CALLBACK WatchSignalled(void* context, BOOLEAN)
    {
        const auto* watch = static_cast<const WatchEntry::Context*>(context);
        PostMessageW(watch->window, kSignal, static_cast<WPARAM>(watch->watch), 0);
    }

    // On a thread Windows starts for the purpose.
    static BOOL WINAPI ConsoleControl(DWORD type)
    {
        ForEachConsoleLoop([](HWND window) { PostMessageW(window, kStop, 0, 0); });
        if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
            // Windows ends the process once this returns (and after 5 s at the latest):
            // the loop gets the time to end in order, its ports closed and its record written.
            const ULONGLONG deadline = GetTickCount64() + 4500;
            bool running = true;
            while (running && GetTickCount64() < deadline) {
                running = false;
                ForEachConsoleLoop([&](HWND) { running = true; });
                if (running) Sleep(20);
            }
        }
        return TRUE;  // handled: the handlers registered before this one are not asked
    }
};

Win32EventLoop::Win32EventLoop()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedures::Window;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    // Registered once per process; every later loop finds it there.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw SystemFailure("RegisterClassEx");
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    if (window_ == nullptr) throw SystemFailure("CreateWindowEx");

    waitableTimer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    precise_ = waitableTimer_ != nullptr;
    if (waitableTimer_ == nullptr) {
        waitableTimer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        // A plain waitable timer is as precise as the system's timer, 15.6 ms by default.
        raisedResolution_ = timeBeginPeriod(1) == TIMERR_NOERROR;
        precise_ = raisedResolution_;
    }
    if (waitableTimer_ == nullptr) throw SystemFailure("CreateWaitableTimerEx");
    // The timer resets itself when the wait takes its signal: one callback per signal.
    if (!RegisterWaitForSingleObject(&timerWait_, waitableTimer_, &Procedures::TimerSignalled, this, INFINITE,
                                     WT_EXECUTEINWAITTHREAD))
        throw SystemFailure("RegisterWaitForSingleObject");
}

Win32EventLoop::~Win32EventLoop()
{
    if (hearsConsole_) SetConsoleCtrlHandler(&Procedures::ConsoleControl, FALSE);
    for (auto& [id, watch] : watches_) UnregisterWaitEx(watch->wait, INVALID_HANDLE_VALUE);
    watches_.clear();
    // Waits for a callback under way, which uses this object.
    UnregisterWaitEx(timerWait_, INVALID_HANDLE_VALUE);
    CloseHandle(waitableTimer_);
    if (raisedResolution_) timeEndPeriod(1);
    const HWND window = static_cast<HWND>(window_);
    RemovePropW(window, kHearsConsoleProperty);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);  // messages still queued reach nothing
    DestroyWindow(window);
}

int Win32EventLoop::Run()
{
    MSG message;
    while (!quit_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT, from PostQuitMessage: the program ends.
            status_ = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0) throw SystemFailure("GetMessage");
        if (PreTranslate && PreTranslate(&message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    quit_ = false;
    return status_;
}

void Win32EventLoop::Quit(int status)
{
    status_ = status;
    quit_ = true;
    PostMessageW(static_cast<HWND>(window_), kWake, 0, 0);
}

void Win32EventLoop::Post(std::function<void()> task)
{
    std::uint64_t id = 0;
    {
        const std::lock_guard<std::mutex> lock(tasksMutex_);
        id = ++nextTask_;
        tasks_.emplace(id, std::move(task));
    }
    if (!PostMessageW(static_cast<HWND>(window_), kTask, static_cast<WPARAM>(id), 0)) {
        const std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks_.erase(id);
        throw SystemFailure("PostMessage");
    }
}

void Win32EventLoop::RunTask(std::uint64_t id)
{
    std::function<void()> task;
    {
        const std::lock_guard<std::mutex> lock(tasksMutex_);
        const auto found = tasks_.find(id);
        if (found == tasks_.end()) return;
        task = std::move(found->second);
        tasks_.erase(found);
    }
    task();
}

Win32EventLoop::TimerId Win32EventLoop::AddTimer(std::function<void()> fire)
{
    auto entry = std::make_shared<TimerEntry>();
    entry->fire = std::move(fire);
    timers_.emplace(++nextTimer_, std::move(entry));
    return nextTimer_;
}

void Win32EventLoop::StartTimer(TimerId timer, unsigned milliseconds)
{
    const auto found = timers_.find(timer);
    if (found == timers_.end()) return;
    TimerEntry& entry = *found->second;
    entry.active = true;
    entry.interval = std::chrono::milliseconds(milliseconds);
    entry.due = Clock::now() + entry.interval;
    Reprogram();
}

void Win32EventLoop::StopTimer(TimerId timer)
{
    const auto found = timers_.find(timer);
    if (found == timers_.end()) return;
    found->second->active = false;
    Reprogram();
}

void Win32EventLoop::RemoveTimer(TimerId timer)
{
    timers_.erase(timer);
    Reprogram();
}

void Win32EventLoop::Tick()
{
    tickPosted_ = false;
    programmed_.reset();  // it signalled: it is set no more
    const Clock::time_point now = Clock::now();
    // The timer due first fires; any other due timer fires from a message of its own, so
    // that what the thread got meanwhile (a port's signal) is not held up behind them.
    std::shared_ptr<TimerEntry> next;
    bool more = false;
    for (const auto& [id, entry] : timers_) {
        if (!entry->active || entry->firing || entry->due > now) continue;
        if (next == nullptr || entry->due < next->due) {
            more = more || next != nullptr;
            next = entry;
        } else {
            more = true;
        }
    }
    if (next != nullptr) {
        // The next firing one interval after this one was due, as long as the loop keeps
        // up; one interval from now when it has fallen behind by more than an interval.
        next->due += next->interval;
        if (next->due <= now) next->due = now + next->interval;
        next->firing = true;
    }
    // The other timers are set going before the handler runs: it may run a modal loop.
    if (more && !tickPosted_.exchange(true)) PostMessageW(static_cast<HWND>(window_), kTick, 0, 0);
    Reprogram();
    if (next != nullptr) {
        next->fire();  // the logic catches what its handlers throw
        next->firing = false;
        Reprogram();
    }
}

void Win32EventLoop::Reprogram()
{
    std::optional<Clock::time_point> earliest;
    for (const auto& [id, entry] : timers_) {
        if (entry->active && !entry->firing && (!earliest || entry->due < *earliest)) earliest = entry->due;
    }
    if (earliest == programmed_) return;
    programmed_ = earliest;
    if (!earliest) {
        CancelWaitableTimer(waitableTimer_);
        return;
    }
    // Relative to now, in units of 100 ns; at least one, since 0 would be an absolute time.
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(*earliest - Clock::now());
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>(wait.count() / 100));
    SetWaitableTimer(waitableTimer_, &due, 0, nullptr, nullptr, FALSE);
}

Win32EventLoop::WatchId Win32EventLoop::Watch(void* object, std::function<void()> signalled)
{
    auto entry = std::make_unique<WatchEntry>();
    entry->context = {static_cast<HWND>(window_), ++nextWatch_};
    entry->signalled = std::move(signalled);
    if (!RegisterWaitForSingleObject(&entry->wait, object, &Procedures::WatchSignalled, &entry->context, INFINITE,
                                     WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD))
        throw SystemFailure("RegisterWaitForSingleObject");
    const WatchId id = entry->context.watch;
    watches_.emplace(id, std::move(entry));
    return id;
}

void Win32EventLoop::Unwatch(WatchId watch)
{
    const auto found = watches_.find(watch);
    if (found == watches_.end()) return;
    // Returns once a callback under way has ended: its context goes with the entry.
    UnregisterWaitEx(found->second->wait, INVALID_HANDLE_VALUE);
    watches_.erase(found);
}

void Win32EventLoop::Signalled(WatchId watch)
{
    const auto found = watches_.find(watch);
    if (found == watches_.end()) return;  // unwatched after the signal was posted
    std::function<void()> signalled = std::move(found->second->signalled);
    UnregisterWaitEx(found->second->wait, INVALID_HANDLE_VALUE);
    watches_.erase(found);
    signalled();
}

void Win32EventLoop::HearConsoleStops()
{
    if (hearsConsole_) return;
    SetPropW(static_cast<HWND>(window_), kHearsConsoleProperty, reinterpret_cast<HANDLE>(1));
    hearsConsole_ = SetConsoleCtrlHandler(&Procedures::ConsoleControl, TRUE) != FALSE;
}

}  // namespace quillon
