// The Qt platform's port list (the system's consoles left out of the search, kept and
// marked in the description of the machine's ports), the --port arguments that replace
// the list, and the message displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/PortByName.h"
#include "platform/PortListing.h"
#include "platform/qt/QtPlatform.h"

namespace quillon::test {
namespace {

using Strings = std::vector<std::string>;

// The order itself is tested on given lists (unit.PortListing); here, that the machine's
// ports come as full paths in that order, without the ones marked as consoles.
TEST(QtPlatformTest, ListsTheMachinesPortsAsFullPathsInProbingOrder)
{
    const std::vector<PortDescription> described = QtPlatform::MachinePorts();
    // Pseudo-terminals are not listed, so no port can be made for the test.
    if (described.empty()) GTEST_SKIP() << "this machine lists no serial port: nothing to check the list against";
    QtPlatform platform({}, {});
    const Strings ports = platform.EnumComPorts();
    EXPECT_EQ(ports, SearchedPorts(described));
    for (const PortDescription& port : described) EXPECT_EQ(port.Path.rfind("/dev/", 0), 0u) << port.Path;
    const std::vector<PortDescription> ordered = InProbingOrder(described);
    for (std::size_t i = 0; i < described.size(); ++i) EXPECT_EQ(ordered[i].Path, described[i].Path);
}

// The system's console (here ttyS0, as on these machines) is no port for the search: the
// window started from a menu, like quillon-flash without --port, never probes it. Named,
// it is opened like any other.
TEST(QtPlatformTest, TheSearchLeavesTheSystemsConsolesOutAndAPortNamedIsListedAsNamed)
{
    const QtPlatform::Machine machine{
        [] {
            std::vector<PortDescription> ports(3);
            ports[0].Path = "/dev/ttyS0";
            ports[1].Path = "/dev/ttyS1";
            ports[2].Path = "/dev/ttyUSB0";
            ports[2].VendorId = 0x0403;
            return ports;
        },
        [] {
            return std::vector<SystemConsole>{{"/dev/ttyS0", "the kernel's console"}};
        },
    };
    QtPlatform searching({}, {}, {}, {}, machine);
    EXPECT_EQ(searching.EnumComPorts(), (Strings{"/dev/ttyUSB0", "/dev/ttyS1"}));
    const std::vector<PortDescription> described = QtPlatform::MachinePorts(machine);
    ASSERT_EQ(described.size(), 3u);
    EXPECT_EQ(described[1].Path, "/dev/ttyS0");
    EXPECT_EQ(described[1].WhyLeftOut, "the kernel's console");
    EXPECT_EQ(described[0].WhyLeftOut, "");

    QtPlatform named({}, {}, {"/dev/ttyS0"}, {}, machine);
    EXPECT_EQ(named.EnumComPorts(), Strings{"/dev/ttyS0"});
}

TEST(QtPlatformTest, NamedPortsReplaceTheListInTheirOrder)
{
    Strings named;
    for (int i = 12; i >= 0; --i) named.push_back("/dev/ttyUSB" + std::to_string(i));  // more than ten, unsorted
    QtPlatform platform({}, {}, named);
    EXPECT_EQ(platform.EnumComPorts(), named);
}

TEST(QtPlatformTest, MakesQtPortsAndForwardsTheMessages)
{
    Strings exceptions, messages;
    QtPlatform platform([&](const std::string& text) { exceptions.push_back(text); },
                        [&](const std::string& text) { messages.push_back(text); });
    // A port that takes its kind, serial or network, from the name it is opened with.
    EXPECT_NE(dynamic_cast<PortByName*>(platform.NewSerialPort().get()), nullptr);
    EXPECT_NE(platform.NewTimer(), nullptr);
    platform.ShowException("Unable to open com port (win error code: 2)");
    platform.ShowMessage("hello");
    EXPECT_EQ(exceptions, Strings{"Unable to open com port (win error code: 2)"});
    EXPECT_EQ(messages, Strings{"hello"});
}

}  // namespace
}  // namespace quillon::test
