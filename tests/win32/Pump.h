#pragma once
// Handles the test thread's messages as a modal loop of Windows' own would (a message box,
// the open-file dialog): what the Win32 platform's events need to be raised, and the way
// to wait for them without sleeping.
#include <windows.h>

#include <chrono>
#include <functional>

namespace quillon::test {

// Until `done` or the time is up; whether done.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (done()) return true;
        }
        if (done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// For the whole time: what a test that expects nothing to happen waits.
inline void PumpFor(std::chrono::milliseconds time)
{
    PumpUntil([] { return false; }, time);
}

}  // namespace quillon::test
