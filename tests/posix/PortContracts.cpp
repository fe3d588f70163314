// The port contracts (tests/contract/) against the POSIX platform's serial and network
// ports, on its poll loop, with pseudo-terminals as the device's lines.
#include <filesystem>

#include "platform/PortRefusal.h"
#include "platform/Texts.h"
#include "platform/posix/EventLoop.h"
#include "platform/posix/PosixNetworkPort.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixSerialPort.h"
#include "tests/contract/NetworkPortContract.h"
#include "tests/contract/SerialPortContract.h"
#include "tests/posix/PosixBench.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

class PosixSerialBench : public SerialPortBench {
public:
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<PtyLine>(); }
    std::unique_ptr<SerialPort> NewPort(unsigned constantMs, unsigned perByteMs) override
    {
        return std::make_unique<PosixSerialPort>(loop_, PosixSerialPort::WriteTimeout{constantMs, perByteMs});
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return test::PumpUntil(loop_, done, timeout);
    }
    std::string NotOpen(PortOperation operation) override { return ErrorText(operation, EBADF); }
    std::string LostStart(PortOperation operation) override { return ErrorText(operation, EIO); }
    std::vector<OpenFailure> OpenFailures() override
    {
        return {
            {"a path that nothing has", folder_.Path("no-such-port"), ErrorText(PortOperation::Open, ENOENT), ""},
            {"a file", folder_.Write("not-a-port", ""), ErrorText(PortOperation::Open, ENOTTY), ""},
            {"a device that is no terminal", "/dev/null", ErrorText(PortOperation::Open, ENOTTY), ""},
            {"a folder", folder_.Path().string(), ErrorText(PortOperation::Open, EISDIR), ""},
        };
    }
    std::optional<std::string> HeldStart() override { return ErrorText(PortOperation::Open, EBUSY); }
    std::optional<unsigned> RefusedRate() override { return 0; }
    std::optional<double> CpuSeconds() override { return test::CpuSeconds(); }

private:
    PosixEventLoop loop_;
    TempFolder folder_{"quillon-posix-port"};
};

class PosixNetworkBench : public NetworkPortBench {
public:
    std::unique_ptr<SerialPort> NewPort(const NetworkPortTimeouts& timeouts) override
    {
        return std::make_unique<PosixNetworkPort>(loop_, timeouts);
    }
    std::unique_ptr<SerialPort> NewPlatformPort() override { return PosixPlatform(loop_, {}, {}).NewSerialPort(); }
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<PtyLine>(); }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return test::PumpUntil(loop_, done, timeout);
    }
    NetworkErrorCodes Codes() override { return {EINVAL, ECONNREFUSED, ETIMEDOUT, ECONNRESET, EPROTONOSUPPORT}; }
    int NotOpenCode() override { return EBADF; }

private:
    PosixEventLoop loop_;
};

INSTANTIATE_TEST_SUITE_P(Posix, SerialPortContract,
                         ::testing::Values(SerialPortBenchKind{
                             "Posix",
                             [] { return std::unique_ptr<SerialPortBench>(std::make_unique<PosixSerialBench>()); }}),
                         BenchName);
INSTANTIATE_TEST_SUITE_P(Posix, NetworkPortContract,
                         ::testing::Values(NetworkPortBenchKind{
                             "Posix",
                             [] { return std::unique_ptr<NetworkPortBench>(std::make_unique<PosixNetworkBench>()); }}),
                         NetworkBenchName);

}  // namespace
}  // namespace quillon::test
