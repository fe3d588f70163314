#pragma once
// What the POSIX platform's tests share: a failure's text as Linux tells it, the processor
// time used, rounds of the poll loop while a case waits, and the poll loop as the bench of
// the contracts (tests/contract/, tests/posix/PortBenches.h).
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/PortError.h"
#include "platform/posix/EventLoop.h"
#include "tests/contract/ReactorContract.h"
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

class PosixLoopBench : public ReactorBench {
public:
    Reactor& Loop() override { return loop_; }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return test::PumpUntil(loop_, done, timeout);
    }

private:
    PosixEventLoop loop_;
};

}  // namespace quillon::test
