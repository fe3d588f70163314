#pragma once
// ser2net as a child process for tests and benchmarks: it serves pseudo-terminals on
// loopback ports of its own, raw or as RFC 2217, from a configuration written into the
// caller's folder. The ports are free ones picked at start, so that suites running side
// by side never meet; the server is stopped (and waited for) at the latest when the
// object goes. Every wait has a time-out.
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace quillon::test {

class Ser2netProcess {
public:
    struct Served {
        std::string Device;              // the terminal's path
        bool Rfc2217 = false;            // telnet with the serial-port control option, or raw
        std::string Host = "127.0.0.1";  // a loopback address: 127.0.0.1 or ::1
        std::uint16_t Port = 0;          // 0: a free one
    };

    // `folder` holds the configuration, the process id file and the server's output.
    // `options`: more lines for each connection's options ("chardelay: false").
    Ser2netProcess(const std::string& folder, const std::vector<Served>& served,
                   const std::vector<std::string>& options = {});
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    // Empty when every port accepts connections; otherwise why not.
    const std::string& Error() const { return error_; }
    // The name a client uses for served[i]: tcp://127.0.0.1:PORT, rfc2217://[::1]:PORT.
    std::string Name(std::size_t i) const;
    std::uint16_t Port(std::size_t i) const { return ports_.at(i); }
    // Every byte the server wrote to served[i]'s device, over all its connections (its
    // own record, ser2net's trace-write).
    std::string WrittenToDevice(std::size_t i) const;
    pid_t Pid() const { return pid_; }

    // The exit status (128 + signal when killed), or nothing when it has not ended in time.
    std::optional<int> Stop(int signal = SIGTERM, int timeoutMs = kPatienceMs);

private:
    static std::string WrittenPath(const std::string& folder, std::size_t i);

    std::vector<Served> served_;
    std::string folder_;
    std::vector<std::uint16_t> ports_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string error_;
};

// A TCP port on the loopback address that nothing listens on at the moment.
std::uint16_t FreeLoopbackPort(const std::string& host = "127.0.0.1");

}  // namespace quillon::test
