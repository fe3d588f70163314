// The Qt platform's port list and message displays, and the --port arguments that
// replace the port list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/PortListing.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtPortByName.h"

namespace quillon::test {
namespace {

using Strings = std::vector<std::string>;

// The order itself is tested on given lists (unit.PortListing); here, that the machine's
// ports come as full paths in that order.
TEST(QtPlatformTest, ListsTheMachinesPortsAsFullPathsInProbingOrder)
{
    const std::vector<PortDescription> described = QtPlatform::MachinePorts();
    // Pseudo-terminals are not listed, so no port can be made for the test.
    if (described.empty()) GTEST_SKIP() << "this machine lists no serial port: nothing to check the list against";
    QtPlatform platform({}, {});
    const Strings ports = platform.EnumComPorts();
    ASSERT_EQ(ports.size(), described.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i].rfind("/dev/", 0), 0u) << ports[i];
        EXPECT_EQ(ports[i], described[i].Path);
    }
    const std::vector<PortDescription> ordered = InProbingOrder(described);
    for (std::size_t i = 0; i < ports.size(); ++i) EXPECT_EQ(ordered[i].Path, ports[i]);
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
    EXPECT_NE(dynamic_cast<QtPortByName*>(platform.NewSerialPort().get()), nullptr);
    EXPECT_NE(platform.NewTimer(), nullptr);
    platform.ShowException("Unable to open com port (win error code: 2)");
    platform.ShowMessage("hello");
    EXPECT_EQ(exceptions, Strings{"Unable to open com port (win error code: 2)"});
    EXPECT_EQ(messages, Strings{"hello"});
}

}  // namespace
}  // namespace quillon::test
