#pragma once
// The serial port's contract: what every platform's serial port does for the logic, as
// one suite of cases that each platform's test program runs against its own port (the
// POSIX port on Linux, on the poll loop and on Qt's loop as the window runs it; the Win32
// port under Wine). A platform takes part through a bench: it makes its port, the device's end of a
// line (tests/support/DeviceLine.h), runs its event loop while a case waits, and says what
// its system's failures read like.
//   INSTANTIATE_TEST_SUITE_P(Posix, SerialPortContract,
//                            ::testing::Values(SerialPortBenchKind{"Posix", NewPosixBench}), BenchName);
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/PortError.h"
#include "platform/SerialPort.h"
#include "tests/support/DeviceLine.h"
#include "tests/support/Patience.h"

namespace quillon::test {

class SerialPortBench {
public:
    virtual ~SerialPortBench() = default;

    // A new line whose device end the case plays.
    virtual std::unique_ptr<DeviceLine> NewLine() = 0;
    // The platform's serial port, whose writes give up after constantMs plus perByteMs a byte.
    virtual std::unique_ptr<SerialPort> NewPort(unsigned constantMs = 1000, unsigned perByteMs = 100) = 0;
    // Handles the event loop's events, as a modal loop would, until `done` or the time is
    // up; whether done.
    virtual bool PumpUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(kPatienceMs)) = 0;
    void PumpFor(std::chrono::milliseconds time)
    {
        PumpUntil([] { return false; }, time);
    }

    // What a call on a closed port throws, whole.
    virtual std::string NotOpen(PortOperation operation) = 0;
    // How the message of a port lost under the tool starts ("ReadFile function failed
    // (win error code: 5) Input/output error"); it ends with the hint that the port has
    // been closed.
    virtual std::string LostStart(PortOperation operation) = 0;
    // Names that do not open, each with how the message starts and ends (no end: the
    // message is its start alone): a name that nothing has, something that is no serial
    // port, ... (the bench keeps what it made for them while it exists).
    struct OpenFailure {
        std::string what;
        std::string name;
        std::string start;
        std::string end;
    };
    virtual std::vector<OpenFailure> OpenFailures() = 0;
    // How the refusal of a port this program holds already starts; nothing where the
    // system opens a serial port twice (Wine).
    virtual std::optional<std::string> HeldStart() = 0;
    // A rate the port refuses; nothing where every rate is taken (Wine).
    virtual std::optional<unsigned> RefusedRate() = 0;
    // The processor time this process has used, where the bench can tell it.
    virtual std::optional<double> CpuSeconds() = 0;
};

// A platform's bench by name ("Posix", "PosixOnQt", "Win32"), made afresh for each case.
struct SerialPortBenchKind {
    std::string Name;
    std::function<std::unique_ptr<SerialPortBench>()> Make;
};
inline void PrintTo(const SerialPortBenchKind& kind, std::ostream* out)
{
    *out << kind.Name;
}

class SerialPortContract : public ::testing::TestWithParam<SerialPortBenchKind> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A write done as a handler does it: receive events must not run inside it.
    std::size_t HandlerWrite(const std::string& bytes);
    bool WaitForReceived(std::size_t count);

    std::unique_ptr<SerialPortBench> bench;
    std::unique_ptr<DeviceLine> line;
    std::unique_ptr<SerialPort> port;
    std::string received;
    int rxEvents = 0;
    int nestedRxEvents = 0;
    bool inWrite = false;
    std::vector<std::string> lost;
};

// The cases' names: the bench's.
inline std::string BenchName(const ::testing::TestParamInfo<SerialPortBenchKind>& info)
{
    return info.param.Name;
}

}  // namespace quillon::test
