/*
 * Each serial or network bench owns the loop bench it is built with and makes its ports on that
 * loop's reactor, so a bench has to outlive its ports. Waiting goes through the same loop, which
 * is how a port's events get handled while a case waits. Expected failures come from errno values:
 * the serial bench gives whole error texts built by ErrorText, the network bench bare codes.
 */
#pragma once
// The POSIX ports' benches for the port contracts (tests/contract/): the ports on the loop
// of a reactor bench (tests/contract/ReactorContract.h), which runs them while a case
// waits: the command line's poll loop (PortContracts.cpp) or the window's Qt loop
// (tests/qt/QtReactorContracts.cpp). Pseudo-terminals are the device's lines; the failures
// read as Linux tells them.
#include <cerrno>
#include <memory>

#include "platform/posix/PosixNetworkPort.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixSerialPort.h"
#include "tests/contract/NetworkPortContract.h"
#include "tests/contract/ReactorContract.h"
#include "tests/contract/SerialPortContract.h"
#include "tests/posix/PosixBench.h"
#include "tests/support/PtyLine.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {

class PosixSerialBench : public SerialPortBench {
public:
    explicit PosixSerialBench(std::unique_ptr<ReactorBench> loop) : loop_(std::move(loop)) {}
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<PtyLine>(); }
    std::unique_ptr<SerialPort> NewPort(unsigned constantMs, unsigned perByteMs) override
    {
        return std::make_unique<PosixSerialPort>(loop_->Loop(), PosixSerialPort::WriteTimeout{constantMs, perByteMs});
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return loop_->PumpUntil(done, timeout);
    }
    std::string NotOpen(PortOperation operation) override { return ErrorText(operation, EBADF); }
    // EIO is what Linux gives on a pseudo-terminal whose other end has closed.
    std::string LostStart(PortOperation operation) override { return ErrorText(operation, EIO); }
    // The file and /dev/null can be opened but are no terminals, hence ENOTTY; a folder cannot be
    // opened for writing, hence EISDIR. The paths lie in folder_, so they stay valid as long as
    // the bench.
    std::vector<OpenFailure> OpenFailures() override
    {
        return {
            {"a path that nothing has", folder_.Path("no-such-port"), ErrorText(PortOperation::Open, ENOENT), ""},
            {"a file", folder_.Write("not-a-port", ""), ErrorText(PortOperation::Open, ENOTTY), ""},
            {"a device that is no terminal", "/dev/null", ErrorText(PortOperation::Open, ENOTTY), ""},
            {"a folder", folder_.Path().string(), ErrorText(PortOperation::Open, EISDIR), ""},
        };
    }
    // Only the beginning of the refusal: the port may go on to name the program that holds it.
    std::optional<std::string> HeldStart() override { return ErrorText(PortOperation::Open, EBUSY); }
    // An optional holding the rate 0, not an empty one.
    std::optional<unsigned> RefusedRate() override { return 0; }
    // Without test:: the name would find this member and call itself without end.
    std::optional<double> CpuSeconds() override { return test::CpuSeconds(); }

private:
    std::unique_ptr<ReactorBench> loop_;
    TempFolder folder_{"quillon-posix-port"};
};

class PosixNetworkBench : public NetworkPortBench {
public:
    explicit PosixNetworkBench(std::unique_ptr<ReactorBench> loop) : loop_(std::move(loop)) {}
    std::unique_ptr<SerialPort> NewPort(const NetworkPortTimeouts& timeouts) override
    {
        return std::make_unique<PosixNetworkPort>(loop_->Loop(), timeouts);
    }
    std::unique_ptr<SerialPort> NewPlatformPort() override
    {
        // The platform is a temporary that ends with this statement while the port lives on, so
        // the port may depend on the loop but not on the platform.
        return PosixPlatform(loop_->Loop(), {}, {}).NewSerialPort();
    }
    std::unique_ptr<DeviceLine> NewLine() override { return std::make_unique<PtyLine>(); }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return loop_->PumpUntil(done, timeout);
    }
    // The codes are matched by position, so their order has to follow the fields of
    // NetworkErrorCodes.
    NetworkErrorCodes Codes() override { return {EINVAL, ECONNREFUSED, ETIMEDOUT, ECONNRESET, EPROTONOSUPPORT}; }
    int NotOpenCode() override { return EBADF; }

private:
    std::unique_ptr<ReactorBench> loop_;
};

// The three contracts against the POSIX ports on the loops a bench of this kind makes.
template <typename LoopBench>
struct PosixContractBenches {
    // A new loop for each call, so no bench shares events or timers with another.
    static std::unique_ptr<ReactorBench> Loop() { return std::make_unique<LoopBench>(); }
    static std::unique_ptr<SerialPortBench> Serial() { return std::make_unique<PosixSerialBench>(Loop()); }
    static std::unique_ptr<NetworkPortBench> Network() { return std::make_unique<PosixNetworkBench>(Loop()); }
};

}  // namespace quillon::test
