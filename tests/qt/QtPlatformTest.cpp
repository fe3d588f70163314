// The Qt platform's port list and message displays, and the --port arguments that
// replace the port list.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PortNameOrder.h"
#include "platform/qt/PortArguments.h"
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

TEST(PortArgumentsTest, TakesEveryPortArgumentAndKeepsTheRest)
{
    const struct {
        Strings arguments, ports, rest;
    } cases[] = {
        {{}, {}, {}},
        {{"9600", "x.hex"}, {}, {"9600", "x.hex"}},
        {{"--port", "/dev/ttyUSB1", "9600", "--port=/dev/ttyS0", "--port", "COM3"},
         {"/dev/ttyUSB1", "/dev/ttyS0", "COM3"},
         {"9600"}},
        {{"--port", "--port"}, {"--port"}, {}},  // the name is whatever follows
        {{"--ports", "-port=x", "--PORT=y"}, {}, {"--ports", "-port=x", "--PORT=y"}},
    };
    for (const auto& c : cases) {
        const PortArguments parsed = ExtractPortArguments(c.arguments);
        EXPECT_EQ(parsed.ports, c.ports);
        EXPECT_EQ(parsed.rest, c.rest);
    }
}

TEST(PortArgumentsTest, APortArgumentWithoutANameIsRefused)
{
    for (const Strings& arguments : {Strings{"9600", "--port"}, Strings{"--port="}, Strings{"--port", ""}})
        EXPECT_THROW(ExtractPortArguments(arguments), std::invalid_argument);
}

}  // namespace
}  // namespace quillon::test
