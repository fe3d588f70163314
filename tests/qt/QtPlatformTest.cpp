// The Qt platform's port list and message displays, and the --port arguments that
// replace the port list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/PortNameOrder.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSerialPort.h"

namespace quillon::test {
namespace {

using Strings = std::vector<std::string>;

TEST(QtPlatformTest, ListsTheMachinesPortsAsSortedFullPaths)
{
    QtPlatform platform({}, {});
    const Strings ports = platform.EnumComPorts();
    for (const auto& port : ports) EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), PortNameLess));
}

// This machine may have one serial port or none: the order is checked on a given list.
TEST(QtPlatformTest, SortsTheListedPortsCharacterByCharacterIgnoringCase)
{
    struct GivenPorts : QtPlatform {
        GivenPorts() : QtPlatform({}, {}) {}
        std::vector<std::string> ListedPorts() const override
        {
            return {"/dev/ttyUSB2", "/dev/ttyS0", "/dev/ttyUSB10", "/dev/ttyacm0", "/dev/ttyAMA0"};
        }
    } platform;
    EXPECT_EQ(platform.EnumComPorts(),
              (Strings{"/dev/ttyacm0", "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyUSB10", "/dev/ttyUSB2"}));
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
    EXPECT_NE(dynamic_cast<QtSerialPort*>(platform.NewSerialPort().get()), nullptr);
    EXPECT_NE(platform.NewTimer(), nullptr);
    platform.ShowException("Unable to open com port (win error code: 2)");
    platform.ShowMessage("hello");
    EXPECT_EQ(exceptions, Strings{"Unable to open com port (win error code: 2)"});
    EXPECT_EQ(messages, Strings{"hello"});
}

}  // namespace
}  // namespace quillon::test
