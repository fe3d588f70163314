// The terminals the system uses for itself, from what /proc and /sys say and a getty's
// words in the process table, and the port list's marks for them: the search of every
// port leaves them out.
#include <gtest/gtest.h>

#include "platform/SystemConsoles.h"

namespace quillon::test {
namespace {

TEST(SystemConsoles, TheSystemsConsolesAreTheKernelsAndThoseAGettyWaitsOn)
{
    const std::vector<ProcessCommand> processes = {
        {"1", {"/sbin/init"}},
        {"612", {"/sbin/agetty", "-o", "-p -- \\u", "--keep-baud", "115200,57600,38400,9600", "ttyS0", "vt220"}},
        {"613", {"/sbin/getty", "38400", "/dev/ttyS2"}},
        {"700", {"minicom", "-D", "/dev/ttyUSB0"}},  // a program on a port is no console
        {"701", {}},                                 // a kernel thread has no words
    };
    const std::vector<SystemConsole> consoles =
        SystemConsoles("ttyS0                -W- (EC  p a)    4:64\ntty0                 -WU (E     )    4:1\n",
                       "tty0 ttyS0\n", processes);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/dev/ttyS0", "the kernel's console, and a login terminal (agetty, pid 612)"},
        {"/dev/tty0", "the kernel's console"},
        {"/dev/ttyS2", "a login terminal (getty, pid 613)"},
    };
    std::vector<std::pair<std::string, std::string>> found;
    for (const SystemConsole& console : consoles) found.emplace_back(console.Device, console.Why);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(SystemConsoles("", "", {}).empty());
}

TEST(SystemConsoles, TheListMarksEachConsoleAndTheSearchLeavesTheMarkedOut)
{
    const std::vector<SystemConsole> consoles = {{"/dev/ttyS0", "the kernel's console"},
                                                 {"/dev/ttyS2", "a login terminal (getty, pid 613)"}};
    std::vector<PortDescription> ports(3);
    ports[0].Path = "/dev/ttyUSB0";
    ports[1].Path = "/dev/ttyS0";
    ports[2].Path = "/dev/ttyS1";
    const std::vector<PortDescription> marked = MarkConsoles(ports, consoles);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_EQ(marked[0].WhyLeftOut, "");
    EXPECT_EQ(marked[1].WhyLeftOut, "the kernel's console");
    EXPECT_EQ(marked[2].WhyLeftOut, "");
    EXPECT_EQ(SearchedPorts(marked), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS1"}));
    EXPECT_EQ(SearchedPorts(MarkConsoles(ports, {})),
              (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1"}));
}

}  // namespace
}  // namespace quillon::test
