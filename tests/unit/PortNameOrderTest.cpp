// The order in which ports are listed and probed, on lists given here (the machine's own
// list may hold one port or none): ascending character by character, letter case ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PortNameOrder.h"

namespace quillon::test {
namespace {

using Names = std::vector<std::string>;

TEST(PortNameOrder, SortsCharacterByCharacterIgnoringCase)
{
    const struct {
        Names given;
        Names sorted;
    } cases[] = {
        {{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyUSB1"}, {"/dev/ttyUSB1", "/dev/ttyUSB10", "/dev/ttyUSB2"}},
        {{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyAMA0"},
         {"/dev/ttyACM0", "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyUSB0"}},
        // Case ignored: "ttyS1" between "ttys0" and "ttys2", "COMb" after "coma".
        {{"/dev/ttys2", "/dev/ttyS1", "/dev/ttys0"}, {"/dev/ttys0", "/dev/ttyS1", "/dev/ttys2"}},
        {{"COMb", "coma", "COMC"}, {"coma", "COMb", "COMC"}},
        // A name that is the start of another comes first.
        {{"COM10", "COM1", "COM"}, {"COM", "COM1", "COM10"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Names names = c.given;
        SortPortNames(names);
        EXPECT_EQ(names, c.sorted) << testing::PrintToString(c.given);
    }
}

}  // namespace
}  // namespace quillon::test
