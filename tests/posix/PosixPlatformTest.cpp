// The POSIX platform's port list (the system's consoles left out of the search, kept and
// marked in the description of the machine's ports), the --port arguments that replace
// the list, and the message displays; the console host that quillon-flash runs on: its
// loop, its stop requests, its SHA-256 and what it says of standard output.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ConsoleHost.h"
#include "platform/PortByName.h"
#include "platform/PortListing.h"
#include "platform/posix/EventLoop.h"
#include "platform/posix/PosixPlatform.h"

namespace quillon::test {
namespace {

using Strings = std::vector<std::string>;

// The order itself is tested on given lists (unit.PortListing); here, that the machine's
// ports come as full paths in that order, without the ones marked as consoles.
TEST(PosixPlatformTest, ListsTheMachinesPortsAsFullPathsInProbingOrder)
{
    const std::vector<PortDescription> described = PosixPlatform::MachinePorts();
    if (described.empty()) GTEST_SKIP() << "this machine lists no serial port: nothing to check the list against";
    PosixEventLoop loop;
    PosixPlatform platform(loop, {}, {});
    EXPECT_EQ(platform.EnumComPorts(), SearchedPorts(described));
    for (const PortDescription& port : described) EXPECT_EQ(port.Path.rfind("/dev/", 0), 0u) << port.Path;
    const std::vector<PortDescription> ordered = InProbingOrder(described);
    for (std::size_t i = 0; i < described.size(); ++i) EXPECT_EQ(ordered[i].Path, described[i].Path);
}

// The system's console (here ttyS0, as on these machines) is no port for the search:
// quillon-flash without --port never probes it. Named, it is opened like any other.
TEST(PosixPlatformTest, TheSearchLeavesTheSystemsConsolesOutAndAPortNamedIsListedAsNamed)
{
    const PosixPlatform::Machine machine{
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
    PosixEventLoop loop;
    PosixPlatform searching(loop, {}, {}, {}, {}, machine);
    EXPECT_EQ(searching.EnumComPorts(), (Strings{"/dev/ttyUSB0", "/dev/ttyS1"}));
    const std::vector<PortDescription> described = PosixPlatform::MachinePorts(machine);
    ASSERT_EQ(described.size(), 3u);
    EXPECT_EQ(described[1].Path, "/dev/ttyS0");
    EXPECT_EQ(described[1].WhyLeftOut, "the kernel's console");
    EXPECT_EQ(described[0].WhyLeftOut, "");

    PosixPlatform named(loop, {}, {}, {"/dev/ttyS0"}, {}, machine);
    EXPECT_EQ(named.EnumComPorts(), Strings{"/dev/ttyS0"});

    Strings many;
    for (int i = 12; i >= 0; --i) many.push_back("/dev/ttyUSB" + std::to_string(i));  // more than ten, unsorted
    EXPECT_EQ(PosixPlatform(loop, {}, {}, many, {}, machine).EnumComPorts(), many);
}

TEST(PosixPlatformTest, MakesItsPortsAndForwardsTheMessages)
{
    PosixEventLoop loop;
    Strings exceptions, messages;
    PosixPlatform platform(
        loop, [&](const std::string& text) { exceptions.push_back(text); },
        [&](const std::string& text) { messages.push_back(text); });
    // A port that takes its kind, serial or network, from the name it is opened with.
    EXPECT_NE(dynamic_cast<PortByName*>(platform.NewSerialPort().get()), nullptr);
    EXPECT_NE(platform.NewTimer(), nullptr);
    platform.ShowException("Unable to open com port (win error code: 2)");
    platform.ShowMessage("hello");
    EXPECT_EQ(exceptions, Strings{"Unable to open com port (win error code: 2)"});
    EXPECT_EQ(messages, Strings{"hello"});
    EXPECT_EQ(platform.ExecuteOpenDialog({"hex file (*.hex)", ""}), std::nullopt);
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The loop runs posted tasks in order, and a stop asked for by a signal between events;
// Quit's status is Run's, even when it comes before the loop runs.
TEST(PosixConsoleHostTest, RunsPostedTasksInOrderAndTellsAStopBetweenEvents)
{
    const auto host = NewConsoleHost(0, nullptr);
    Strings done;
    host->Post([&] { done.push_back("first"); });
    host->Post([&] {
        done.push_back("second");
        host->Quit(7);
    });
    EXPECT_EQ(host->Run(), 7);
    EXPECT_EQ(done, (Strings{"first", "second"}));

    host->StopRequested = [&] {
        done.push_back("stop");
        host->Quit(130);
    };
    // SIGTERM to this thread, which the loop hears once it runs.
    host->Post([] { pthread_kill(pthread_self(), SIGTERM); });
    EXPECT_EQ(host->Run(), 130);
    EXPECT_EQ(done.back(), "stop");

    const auto early = NewConsoleHost(0, nullptr);
    early->Quit(4);
    EXPECT_EQ(early->Run(), 4);

    const auto platform = host->NewPlatform({"/dev/ttyUSB7"});
    EXPECT_EQ(platform->EnumComPorts(), Strings{"/dev/ttyUSB7"});
    EXPECT_NO_THROW(host->MachinePorts());
}

TEST(PosixConsoleHostTest, Sha256IsNettlesAndRight)
{
    const auto host = NewConsoleHost(0, nullptr);
    EXPECT_EQ(host->Sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(host->Sha256(Bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Longer than a block, and every byte value.
    std::vector<std::uint8_t> every;
    for (int i = 0; i < 1000; ++i) every.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(host->Sha256(every), "a8af099bf2e878609558dbf69d8f88f4a31040a8cf84b549a0cfa912f12ffc3f");
}

// Under the tests standard output is a pipe or a file: no terminal, no width.
TEST(PosixConsoleHostTest, OutputThatIsNoTerminalHasNoWidth)
{
    const auto host = NewConsoleHost(0, nullptr);
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    EXPECT_FALSE(host->OutputIsTerminal());
    EXPECT_EQ(host->OutputColumns(), 0u);
}

// The arguments come as the system passes them: a name in another encoding than UTF-8
// stays the bytes that name its file.
TEST(PosixConsoleHostTest, ArgumentsAreTheBytesTheSystemPassed)
{
    char program[] = "quillon-flash";
    char latin1[] = "firmware-\xE9t\xE9.hex";
    char* argv[] = {program, latin1, nullptr};
    EXPECT_EQ(ProgramArguments(2, argv), (Strings{"quillon-flash", "firmware-\xE9t\xE9.hex"}));
}

}  // namespace
}  // namespace quillon::test
