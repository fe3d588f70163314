#pragma once
// The contract of the loop that runs the POSIX ports (platform/posix/Reactor.h), as one
// suite of cases against each loop that implements it: the command line's poll loop
// (posix_tests) and the window's Qt loop (qt_tests). The rules the logic relies on: posted
// tasks run later, in order, on the loop's thread, from any thread; a watched descriptor is
// told while it is ready, also once its other end has gone; a watch may end inside its own
// handler or another's in the same round, and is told no more; timers fire in the order
// they come due and go on inside a handler's modal wait, but never inside their own
// handler. A bench makes the loop and runs it while a case waits, as the port contracts'
// benches do. (Linux only: the Win32 ports have a loop of their own.)
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/posix/Reactor.h"
#include "tests/support/Patience.h"

namespace quillon::test {

class ReactorBench {
public:
    virtual ~ReactorBench() = default;
    virtual Reactor& Loop() = 0;
    // Handles the loop's events, as a modal loop would, until `done` or the time is up;
    // whether done.
    virtual bool PumpUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(kPatienceMs)) = 0;
    void PumpFor(std::chrono::milliseconds time)
    {
        PumpUntil([] { return false; }, time);
    }
};

struct ReactorBenchKind {
    std::string Name;
    std::function<std::unique_ptr<ReactorBench>()> Make;
};
inline void PrintTo(const ReactorBenchKind& kind, std::ostream* out)
{
    *out << kind.Name;
}
inline std::string ReactorBenchName(const ::testing::TestParamInfo<ReactorBenchKind>& info)
{
    return info.param.Name;
}

class ReactorContract : public ::testing::TestWithParam<ReactorBenchKind> {
protected:
    void SetUp() override { bench = GetParam().Make(); }
    void TearDown() override { bench.reset(); }
    std::unique_ptr<ReactorBench> bench;
};

}  // namespace quillon::test
