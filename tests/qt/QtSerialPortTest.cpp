// What only the serial port on QSerialPort does, beside the serial port's contract that it
// keeps as every platform's port does (tests/contract/, run in QtPortContracts.cpp): the
// low-latency setting a pseudo-terminal refuses, a port held by another program named in
// the refusal and the window's error box, and the device path of a name.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "image/HexWriter.h"
#include "platform/PortError.h"
#include "platform/PortRefusal.h"
#include "platform/posix/ProcFacts.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSerialPort.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyLine.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// What a failing call threw, or "" when it did not throw.
template <typename Call>
std::string Thrown(Call call)
{
    try {
        call();
    } catch (const PortError& error) {
        return error.what();
    }
    return {};
}

struct QtSerialPortTest : ::testing::Test {
    PtyLine pty;
    QtSerialPort port;

    void SetUp() override { port.SetPort(pty.Path()); }
};

// A pseudo-terminal has no low-latency setting: the port opens all the same.
TEST_F(QtSerialPortTest, APortWithoutTheLowLatencySettingOpensAllTheSame)
{
    port.Open();
    EXPECT_TRUE(port.Connected());
    EXPECT_FALSE(port.LowLatency());
}

// Another program has the port open: the refusal names it, as quillon-flash's advice does,
// and the window's error box (what the logic shows through the platform) says the same.
TEST_F(QtSerialPortTest, APortHeldByAnotherProgramIsRefusedNamingThatProgram)
{
    const pid_t holder = StartProcess("/bin/sh", {"-c", "exec sleep 600 3<>\"$0\"", pty.Path()}, -1, -1);
    ASSERT_GT(holder, 0);
    const std::string named = "sleep (pid " + std::to_string(holder) + ")";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return PortHolders(pty.Path()) == std::vector<std::string>{named}; }, kPatienceMs));
    // Held for its use here too (as by the other program's lock), so an opening is refused.
    port.Open();
    const std::string held = " - the port is held by another program: " + named + "; close it first";
    QtSerialPort other;
    other.SetPort(pty.Path());
    const std::string thrown = Thrown([&] { other.Open(); });
    EXPECT_TRUE(thrown.ends_with(held)) << thrown;

    TempFolder folder{"quillon-held-port"};
    const std::string image = folder.Write("firmware.hex", FormatIntelHex(0, std::vector<std::uint8_t>(300, 0x5A)));
    std::vector<std::string> boxes;
    QtPlatform platform([&](const std::string& text) { boxes.push_back(text); }, {}, {pty.Path()});
    TForm1 form(platform);
    form.Edit1.SetText(image);
    form.Dispatch(&TForm1::Button4Click);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, kPatienceMs));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), thrown);
    form.Halt();

    kill(holder, SIGKILL);
    WaitForChild(holder, kPatienceMs);
}

// Qt would read "dev/ttyX" as /dev/dev/ttyX; a name with a slash is a path from the
// current folder, and a bare name stays a device under /dev.
TEST(QtSerialPortNames, ANameWithASlashIsAPathFromTheCurrentFolder)
{
    const QString here = QDir::currentPath();
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"ttyUSB0", "ttyUSB0"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"dev/ttyX", here + "/dev/ttyX"},
        {"./ttyX", here + "/ttyX"},
        {"../ttyX", QDir::cleanPath(here + "/../ttyX")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtSerialPort::DevicePath(c.name).toStdString(), c.path.toStdString()) << c.name;
}

}  // namespace
}  // namespace quillon::test
