// The platform's port: which of its two ports each name opens, and that it passes the
// calls to the one open and that one's events back, as the logic's one port. Scripted
// ports stand in for the platform's (each knows only the names of its kind, so a name
// sent to the wrong one fails to open); qt.QtPortByName and win.Platform make it with the
// real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/PortByName.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/VirtualClock.h"

namespace quillon::test {
namespace {

struct TwoKinds : ::testing::Test {
    TwoKinds()
    {
        auto serialPort = std::make_unique<FakeSerialPort>(serialPorts);
        auto networkPort = std::make_unique<FakeSerialPort>(networkPorts);
        serial = serialPort.get();
        network = networkPort.get();
        port = std::make_unique<PortByName>(std::move(serialPort), std::move(networkPort));
        port->OnRxChar = [this] {
            char buffer[64];
            read.append(buffer, port->Read(buffer, std::min(port->InputCount(), sizeof buffer)));
        };
        port->OnLost = [this](const PortError& failure) { told.push_back(failure.what()); };
        port->OnNote = [this](const std::string& note) { told.push_back(note); };
    }
    VirtualClock clock;
    FakePorts serialPorts{clock};
    FakePorts networkPorts{clock};
    FakeDevice& device = serialPorts.Add("/dev/ttyUSB0");
    FakeDevice& server = networkPorts.Add("RFC2217://10.0.0.7:4000");
    FakeSerialPort* serial;
    FakeSerialPort* network;
    std::unique_ptr<PortByName> port;
    std::string read;
    std::vector<std::string> told;
};

TEST_F(TwoKinds, EachOpeningTakesThePortItsNameAsksForAndPassesItsCallsAndEvents)
{
    port->SetPort("/dev/ttyUSB0");
    port->Open();
    EXPECT_TRUE(device.IsOpen());
    port->Write("X44Y", 4);
    device.Send("Y");
    clock.AdvanceBy(1);
    EXPECT_EQ(device.Written(), "X44Y");
    EXPECT_EQ(read, "Y");

    // Another kind named on the open port: the first closes, the other opens at the rate.
    port->SetPort("RFC2217://10.0.0.7:4000");
    EXPECT_TRUE(port->Connected());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(server.IsOpen());
    EXPECT_EQ(network->Port(), "RFC2217://10.0.0.7:4000");
    port->SetBaudRate(9600);
    EXPECT_EQ(network->BaudRate(), 9600u);
    port->Write("X11Y", 4);
    server.Send("N");
    clock.AdvanceBy(1);
    server.Note("a note");
    EXPECT_EQ(server.Written(), "X11Y");
    EXPECT_EQ(read, "YN");
    server.RefuseRate = true;
    EXPECT_THROW(port->SetBaudRate(19200), PortError);

    // The one open is lost: the port counts as closed, and tells why.
    server.Unplug();
    EXPECT_FALSE(port->Connected());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "a note");
    EXPECT_EQ(told[1].rfind("ReadFile function failed", 0), 0u) << told[1];
    EXPECT_THROW(port->Write("X", 1), PortError);

    port->SetPort("/dev/ttyUSB0");
    port->Open();
    EXPECT_EQ(serial->BaudRate(), 19200u);
    port->Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_THROW(port->InputCount(), PortError);
}

}  // namespace
}  // namespace quillon::test
