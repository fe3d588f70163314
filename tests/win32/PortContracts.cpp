// The port contracts (tests/contract/) against the Win32 platform's serial and network
// ports, on its event loop, with pseudo-terminals that Wine shows as COM ports as the
// device's lines (RemoteLine), and the failures as Windows tells them.
#include <windows.h>

#include "platform/PortError.h"
#include "platform/Texts.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32NetworkPort.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32SerialPort.h"
#include "platform/win32/Win32Text.h"
#include "tests/contract/NetworkPortContract.h"
#include "tests/contract/SerialPortContract.h"
#include "tests/win32/Pump.h"
#include "tests/win32/RemoteLine.h"

namespace quillon::test {
namespace {

// Binds the shared serial contract to Win32: the suite asks the bench for lines, ports and
// expected failure texts. The ports it hands out are all built on its one loop_, so the bench
// should outlive them.
class Win32SerialBench : public SerialPortBench {
public:
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<RemoteLine>(); }
    std::unique_ptr<SerialPort> NewPort(unsigned constantMs, unsigned perByteMs) override
    {
        return std::make_unique<Win32SerialPort>(loop_, Win32SerialPort::WriteTimeout{constantMs, perByteMs});
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        // The test:: qualifier is needed: the bare name would find this member first and recurse
        // without end.
        return test::PumpUntil(done, timeout);
    }
    std::string NotOpen(PortOperation operation) override
    {
        // Windows' wording comes from the system at run time, so the expectation does not depend
        // on the machine's language.
        return PortError(operation, ERROR_INVALID_HANDLE, SystemErrorText(ERROR_INVALID_HANDLE)).what();
    }
    std::string LostStart(PortOperation operation) override
    {
        // Stops just before the number, so the expected start holds whichever error code Windows
        // gives for a lost port.
        return std::string(PortOperationText(operation)) + " (win error code: ";
    }
    std::vector<OpenFailure> OpenFailures() override
    {
        const std::string noSuchPort =
            " - there is no port of this name: check the name, that the USB serial adapter is plugged in, and that "
            "its driver is installed (Device Manager lists the ports under \"Ports (COM & LPT)\")";
        const std::string file = mapper_.MapFile();
        // Each entry gives the start and the end of the message; Windows' own text between them is
        // left open. Only the COM251 entry fixes the code, 2 (file not found).
        return {
            {"a COM port mapped to nothing", mapper_.MapMissing(),
             "Unable to open com port (win error code: ", noSuchPort},
            {"a COM port nothing has", "COM251", "Unable to open com port (win error code: 2) ", noSuchPort},
            {"a COM port mapped to a file", file,
             "Unable to open com port (win error code: ", " - " + file + std::string(text::kIsNoSerialPort)},
        };
    }
    // Wine opens a serial port twice (Windows refuses); Win32SerialPortTest shows the
    // refusal on a name mapped to a file.
    std::optional<std::string> HeldStart() override { return std::nullopt; }
    // Wine takes every rate.
    std::optional<unsigned> RefusedRate() override { return std::nullopt; }
    std::optional<double> CpuSeconds() override
    {
        FILETIME created, exited, kernel, user;
        if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return std::nullopt;
        const auto seconds = [](const FILETIME& time) {
            // A FILETIME counts 100 ns units in two 32-bit halves. The high half is widened before
            // the shift, as shifting a 32-bit value by 32 is undefined. High 0 and low 25,000,000
            // give 2.5 s.
            return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                       time.dwLowDateTime) /
                   1e7;
        };
        // Kernel and user time are summed over the threads of the process, so the figure is only
        // useful as a difference between two readings.
        return seconds(kernel) + seconds(user);
    }

private:
    Win32EventLoop loop_;
    // A member, not a local of OpenFailures, because the caller opens the returned names after
    // that method has returned.
    RemoteLine mapper_;  // the COM ports mapped to a file and to nothing
};

// Does the same for the network contract, with numeric error codes in place of message texts.
class Win32NetworkBench : public NetworkPortBench {
public:
    std::unique_ptr<SerialPort> NewPort(const NetworkPortTimeouts& timeouts) override
    {
        return std::make_unique<Win32NetworkPort>(loop_, timeouts);
    }
    // The platform is a temporary, gone when this statement ends, while loop_ stays; the returned
    // port has to work without its platform.
    std::unique_ptr<SerialPort> NewPlatformPort() override { return Win32Platform(loop_, {}, {}).NewSerialPort(); }
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<RemoteLine>(); }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return test::PumpUntil(done, timeout);
    }
    NetworkErrorCodes Codes() override
    {
        // Filled by position with integer constants, so the compiler would not notice two swapped
        // codes.
        return {WSAEINVAL, WSAECONNREFUSED, WSAETIMEDOUT, WSAECONNRESET, WSAEPROTONOSUPPORT};
    }
    int NotOpenCode() override { return ERROR_INVALID_HANDLE; }

private:
    Win32EventLoop loop_;
};

// The parameter holds a factory, not a bench, so registering the tests creates no event loop or
// line.
INSTANTIATE_TEST_SUITE_P(Win32, SerialPortContract,
                         ::testing::Values(SerialPortBenchKind{
                             "Win32",
                             [] { return std::unique_ptr<SerialPortBench>(std::make_unique<Win32SerialBench>()); }}),
                         BenchName);
INSTANTIATE_TEST_SUITE_P(Win32, NetworkPortContract,
                         ::testing::Values(NetworkPortBenchKind{
                             "Win32",
                             [] { return std::unique_ptr<NetworkPortBench>(std::make_unique<Win32NetworkBench>()); }}),
                         NetworkBenchName);

}  // namespace
}  // namespace quillon::test
