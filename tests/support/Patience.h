#pragma once
// How long a test waits for an event that is due: a process's first line or its end, an
// answer on a line, a window shown, a timer's firing. Only a failing test waits this long.
// A machine busy with other builds and tests can take seconds for what takes milliseconds
// when it is idle, so a wait for an event never counts on the machine's speed.
#include <chrono>
#include <functional>
#include <thread>

namespace quillon::test {

inline constexpr int kPatienceMs = 60000;

// Whether the condition came true within the limit, looking every 20 ms.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = kPatienceMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace quillon::test
