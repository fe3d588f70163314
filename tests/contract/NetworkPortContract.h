#pragma once
// The network port's contract: what every platform's port for tcp:// and rfc2217:// names
// does, as one suite of cases against servers the cases script on loopback sockets
// (tests/contract/ScriptedServer.h), which each platform's test program runs against its
// own port through a bench, as the serial port's contract does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/NetworkPortCore.h"
#include "platform/SerialPort.h"
#include "tests/support/DeviceLine.h"
#include "tests/support/Patience.h"

namespace quillon::test {

class NetworkPortBench {
public:
    virtual ~NetworkPortBench() = default;

    // The platform's network port with these time-outs.
    virtual std::unique_ptr<SerialPort> NewPort(const NetworkPortTimeouts& timeouts) = 0;
    // The platform's port that takes its kind from the name (Platform::NewSerialPort).
    virtual std::unique_ptr<SerialPort> NewPlatformPort() = 0;
    // A serial line whose device end the case plays, for that port.
    virtual std::unique_ptr<DeviceLine> NewLine() = 0;
    // Handles the event loop's events until `done` or the time is up; whether done.
    virtual bool PumpUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(kPatienceMs)) = 0;
    void PumpFor(std::chrono::milliseconds time)
    {
        PumpUntil([] { return false; }, time);
    }

    // The system's numbers the port's failures carry (errno's, Winsock's), and that of a
    // call on a closed port.
    virtual NetworkErrorCodes Codes() = 0;
    virtual int NotOpenCode() = 0;
};

struct NetworkPortBenchKind {
    std::string Name;
    std::function<std::unique_ptr<NetworkPortBench>()> Make;
};
inline void PrintTo(const NetworkPortBenchKind& kind, std::ostream* out)
{
    *out << kind.Name;
}
inline std::string NetworkBenchName(const ::testing::TestParamInfo<NetworkPortBenchKind>& info)
{
    return info.param.Name;
}

class NetworkPortContract : public ::testing::TestWithParam<NetworkPortBenchKind> {
protected:
    void SetUp() override { bench = GetParam().Make(); }
    void TearDown() override { bench.reset(); }
    std::unique_ptr<NetworkPortBench> bench;
};

}  // namespace quillon::test
