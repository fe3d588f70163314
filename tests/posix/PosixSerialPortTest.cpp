// What only the POSIX serial port does, beside the serial port's contract that it keeps as
// every platform's port does (tests/contract/, run in PortContracts.cpp): the rates above
// 115200 that termios has, a rate it has not, the low-latency setting a pseudo-terminal
// refuses, an exclusive hold that root's second opening meets too and that the port gives
// up when it closes, a port held by another program named in the refusal and the window's
// error box, and the device path of a name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "image/HexWriter.h"
#include "platform/posix/EventLoop.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixSerialPort.h"
#include "platform/posix/ProcFacts.h"
#include "tests/posix/PosixBench.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyLine.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Thrown.h"

namespace quillon::test {
namespace {

struct PosixSerialPortTest : ::testing::Test {
    PosixEventLoop loop;
    PtyLine pty;
    PosixSerialPort port{loop};

    void SetUp() override { port.SetPort(pty.Path()); }
};

// The command line takes any rate termios has; a pseudo-terminal keeps every one of them.
TEST_F(PosixSerialPortTest, TakesEveryStandardRateAndRefusesOneTermiosHasNot)
{
    port.Open();
    for (const unsigned rate : {1200u, 57600u, 230400u, 460800u, 921600u, 1000000u, 2000000u, 4000000u}) {
        port.SetBaudRate(rate);
        EXPECT_EQ(pty.Settings().substr(0, 5 + std::to_string(rate).size() + 1), "rate=" + std::to_string(rate) + " ")
            << rate;
    }
    EXPECT_FALSE(PosixSerialPort::IsStandardRate(12345));
    EXPECT_EQ(Thrown([&] { port.SetBaudRate(12345); }), ErrorText(PortOperation::Settings, EINVAL));
    port.Close();
    EXPECT_EQ(Thrown([&] { port.Open(); }), ErrorText(PortOperation::Open, EINVAL));
    EXPECT_FALSE(port.Connected());
}

// A pseudo-terminal has no low-latency setting (TIOCGSERIAL: ENOTTY): the port opens all
// the same.
TEST_F(PosixSerialPortTest, APortWithoutTheLowLatencySettingOpensAllTheSame)
{
    port.Open();
    EXPECT_TRUE(port.Connected());
    EXPECT_FALSE(port.LowLatency());
}

// TIOCEXCL holds other programs off, but not root, which these tests run as: the lock on
// the open file holds a second opening off whatever the user, and whatever path names the
// device. Closed, the port gives the terminal's exclusive flag up, which would otherwise
// outlive it while the device's end keeps the terminal open.
TEST_F(PosixSerialPortTest, TheHoldMeetsEveryOtherOpeningAndEndsWithThePort)
{
    const TempFolder folder("quillon-posix-hold");
    const std::filesystem::path link = folder.Path() / "link-to-port";
    std::filesystem::create_symlink(pty.Path(), link);
    port.Open();
    PosixSerialPort other(loop);
    other.SetPort(link.string());
    EXPECT_EQ(Thrown([&] { other.Open(); }).rfind(ErrorText(PortOperation::Open, EBUSY), 0), 0u);

    port.Close();
    const int fd = open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // TIOCGEXCL tells whether the terminal is held for exclusive use.
    int exclusive = -1;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(fd);
    EXPECT_NO_THROW(other.Open());
}

// Another program has the port open: the refusal names it, as quillon-flash's advice does,
// and the window's error box (what the logic shows through the platform) says the same.
TEST_F(PosixSerialPortTest, APortHeldByAnotherProgramIsRefusedNamingThatProgram)
{
    const pid_t holder = StartProcess("/bin/sh", {"-c", "exec sleep 600 3<>\"$0\"", pty.Path()}, -1, -1);
    ASSERT_GT(holder, 0);
    const std::string named = "sleep (pid " + std::to_string(holder) + ")";
    EXPECT_TRUE(WaitFor([&] { return PortHolders(pty.Path()) == std::vector<std::string>{named}; }));
    // Held for its use here too (as by the other program's lock), so an opening is refused.
    port.Open();
    const std::string held = " - the port is held by another program: " + named + "; close it first";
    PosixSerialPort other(loop);
    other.SetPort(pty.Path());
    const std::string thrown = Thrown([&] { other.Open(); });
    EXPECT_TRUE(thrown.ends_with(held)) << thrown;

    TempFolder folder{"quillon-held-port"};
    const std::string image = folder.Write("firmware.hex", FormatIntelHex(0, std::vector<std::uint8_t>(300, 0x5A)));
    std::vector<std::string> boxes;
    PosixPlatform platform(loop, [&](const std::string& text) { boxes.push_back(text); }, {}, {pty.Path()});
    TForm1 form(platform);
    form.Edit1.SetText(image);
    form.Dispatch(&TForm1::Button4Click);
    EXPECT_TRUE(PumpUntil(
        loop, [&] { return !boxes.empty(); }, std::chrono::milliseconds(kPatienceMs)));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), thrown);
    form.Halt();

    kill(holder, SIGKILL);
    WaitForChild(holder, kPatienceMs);
}

// A name with a slash is a path from the current folder; a bare name is a device under /dev.
TEST(PosixSerialPortNames, ANameWithASlashIsAPathFromTheCurrentFolder)
{
    const std::filesystem::path here = std::filesystem::current_path();
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"dev/ttyX", (here / "dev/ttyX").string()},
        {"./ttyX", (here / "ttyX").string()},
        {"../ttyX", (here.parent_path() / "ttyX").string()},
    };
    for (const auto& c : cases) EXPECT_EQ(PosixSerialPort::DevicePath(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace quillon::test
