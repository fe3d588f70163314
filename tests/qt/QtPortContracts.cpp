// The port contracts (tests/contract/) against the Qt platform's serial and network ports,
// which the Linux window runs on for now: Qt's event loop, pseudo-terminals as the
// device's lines, and the failures as Qt tells them.
#include <sys/resource.h>

#include <QTest>
#include <cerrno>
#include <cstring>

#include "platform/PortError.h"
#include "platform/qt/QtNetworkPort.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSerialPort.h"
#include "tests/contract/NetworkPortContract.h"
#include "tests/contract/SerialPortContract.h"
#include "tests/support/PtyLine.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

std::string ErrorText(PortOperation operation, int code)
{
    return PortError(operation, code, std::strerror(code)).what();
}

bool QtPumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

class QtSerialBench : public SerialPortBench {
public:
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<PtyLine>(); }
    std::unique_ptr<SerialPort> NewPort(unsigned constantMs, unsigned perByteMs) override
    {
        return std::make_unique<QtSerialPort>(QtSerialPort::WriteTimeout{constantMs, perByteMs});
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return QtPumpUntil(done, timeout);
    }
    std::string NotOpen(PortOperation operation) override { return ErrorText(operation, EBADF); }
    std::string LostStart(PortOperation operation) override { return ErrorText(operation, EIO); }
    std::vector<OpenFailure> OpenFailures() override
    {
        // Paths of the bench's own: Qt locks a port by a file named after its path.
        return {
            {"a path that nothing has", folder_.Path("no-such-port"), ErrorText(PortOperation::Open, ENOENT), ""},
            {"a file", folder_.Write("not-a-port", ""), ErrorText(PortOperation::Open, ENOTTY), ""},
            {"a folder", folder_.Path().string(), ErrorText(PortOperation::Open, EISDIR), ""},
        };
    }
    // Qt's lock of the port, told as a permission error.
    std::optional<std::string> HeldStart() override { return "Unable to open com port (win error code: 13) "; }
    std::optional<unsigned> RefusedRate() override { return 0; }
    // A write that timed out clears QSerialPort's output, which flushes the driver's queue
    // too: of the bytes counted as written, only what had reached the device end goes out.
    bool KeepsWhatTheDriverTook() override { return false; }
    std::optional<double> CpuSeconds() override
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

private:
    TempFolder folder_{"quillon-qt-port"};
};

class QtNetworkBench : public NetworkPortBench {
public:
    std::unique_ptr<SerialPort> NewPort(const NetworkPortTimeouts& timeouts) override
    {
        return std::make_unique<QtNetworkPort>(timeouts);
    }
    std::unique_ptr<SerialPort> NewPlatformPort() override { return QtPlatform({}, {}).NewSerialPort(); }
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<PtyLine>(); }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return QtPumpUntil(done, timeout);
    }
    NetworkErrorCodes Codes() override { return {EINVAL, ECONNREFUSED, ETIMEDOUT, ECONNRESET, EPROTONOSUPPORT}; }
    int NotOpenCode() override { return EBADF; }
};

INSTANTIATE_TEST_SUITE_P(Qt, SerialPortContract,
                         ::testing::Values(SerialPortBenchKind{
                             "Qt", [] { return std::unique_ptr<SerialPortBench>(std::make_unique<QtSerialBench>()); }}),
                         BenchName);
INSTANTIATE_TEST_SUITE_P(Qt, NetworkPortContract,
                         ::testing::Values(NetworkPortBenchKind{
                             "Qt",
                             [] { return std::unique_ptr<NetworkPortBench>(std::make_unique<QtNetworkBench>()); }}),
                         NetworkBenchName);

}  // namespace
}  // namespace quillon::test
