#pragma once
// The POSIX platform's benches for the port contracts (tests/contract/): its ports on a
// poll loop of their own, pseudo-terminals as the device's lines, and the failures as
// Linux tells them.
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/PortError.h"
#include "platform/posix/EventLoop.h"
#include "tests/support/PtyLine.h"

namespace quillon::test {

inline std::string ErrorText(PortOperation operation, int code)
{
    return PortError(operation, code, std::strerror(code)).what();
}

inline double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Rounds of the loop until `done` or the time is up: a modal loop's wait.
inline bool PumpUntil(PosixEventLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        loop.RunOnce(std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
}

}  // namespace quillon::test
