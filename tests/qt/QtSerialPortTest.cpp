// The serial port on QSerialPort against a pseudo-terminal that plays the device: line
// settings, bytes in both directions unchanged, receive events only between handlers,
// closing discards input, the device going away, and the failures' texts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/TForm1.h"
#include "image/HexWriter.h"
#include "platform/PortError.h"
#include "platform/PortRefusal.h"
#include "platform/posix/ProcFacts.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSerialPort.h"
#include "tests/qt/Pty.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

std::string ErrorText(PortOperation operation, int code)
{
    return PortError(operation, code, std::strerror(code)).what();
}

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

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A port on a pseudo-terminal, with a receive handler that reads what waits, as the
// logic's handler does, and records whether it was ever entered inside a write.
struct QtSerialPortTest : ::testing::Test {
    Pty pty;
    QtSerialPort port;
    std::string received;
    int rxEvents = 0;
    int nestedRxEvents = 0;
    bool inWrite = false;
    std::vector<std::string> lost;

    void SetUp() override
    {
        port.SetPort(pty.Path());
        port.OnRxChar = [this] {
            ++rxEvents;
            if (inWrite) ++nestedRxEvents;
            std::string bytes(port.InputCount(), '\0');
            bytes.resize(port.Read(bytes.data(), bytes.size()));
            received += bytes;
        };
        port.OnLost = [this](const PortError& failure) { lost.push_back(failure.what()); };
    }

    // A write done as a handler does it: receive events must not run inside it.
    std::size_t HandlerWrite(const std::string& bytes)
    {
        inWrite = true;
        const std::size_t written = port.Write(bytes.data(), bytes.size());
        inWrite = false;
        return written;
    }

    bool WaitForReceived(std::size_t count)
    {
        return QTest::qWaitFor([&] { return received.size() >= count; }, kPatienceMs);
    }
};

TEST_F(QtSerialPortTest, OpensWithTheLineSettingsAndAppliesANewRateAtOnce)
{
    port.Open();
    ASSERT_TRUE(port.Connected());

    termios line{};
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &line), 0);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);  // every byte unchanged
    EXPECT_EQ(line.c_lflag & ICANON, 0u);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));

    port.SetBaudRate(9600);
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));

    port.Close();
    port.SetBaudRate(57600);
    port.Open();
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B57600));
    // A pseudo-terminal has no low-latency setting: the port opens all the same.
    EXPECT_FALSE(port.LowLatency());
}

TEST_F(QtSerialPortTest, BytesCrossUnchangedInBothDirections)
{
    std::string everyByte;
    for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
    const std::string frame = "X" + std::string(520, 'F') + "Y";

    port.Open();
    EXPECT_EQ(HandlerWrite(everyByte), everyByte.size());
    EXPECT_EQ(HandlerWrite(frame), frame.size());
    EXPECT_EQ(pty.Receive(everyByte.size() + frame.size()), everyByte + frame);

    pty.Send(everyByte);
    ASSERT_TRUE(WaitForReceived(everyByte.size()));
    EXPECT_EQ(received, everyByte);
}

TEST_F(QtSerialPortTest, ARepliesSplitAcrossReceiveEventsIsReadWhole)
{
    port.Open();
    char none[16];
    EXPECT_EQ(port.Read(none, sizeof none), 0u);  // never waits for bytes

    pty.Send("<123");
    ASSERT_TRUE(WaitForReceived(4));
    pty.Send("45678\r");
    ASSERT_TRUE(WaitForReceived(10));
    EXPECT_EQ(received, "<12345678\r");
    EXPECT_GE(rxEvents, 2);
}

TEST_F(QtSerialPortTest, BytesLeftUnreadBringNoEventOfTheirOwn)
{
    port.OnRxChar = [this] {
        ++rxEvents;
        if (port.InputCount() < 4) return;  // as the probe does with a short read
        std::string bytes(port.InputCount(), '\0');
        received += bytes.substr(0, port.Read(bytes.data(), bytes.size()));
    };
    port.Open();
    pty.Send("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rxEvents == 1; }, kPatienceMs));
    QTest::qWait(200);
    EXPECT_EQ(rxEvents, 1);
    EXPECT_EQ(port.InputCount(), 2u);

    pty.Send("cd");
    ASSERT_TRUE(WaitForReceived(4));
    EXPECT_EQ(received, "abcd");
}

// The device answers while a long write waits for the line: Qt reports those bytes inside
// the write, and their receive event must come only after the writing handler returned.
TEST_F(QtSerialPortTest, BytesArrivingDuringAWriteAreDeliveredAfterIt)
{
    const std::string big(256 * 1024, 'F');  // more than the line holds, so the write waits
    port.Open();
    std::string drained;
    std::thread device([&] {
        pty.Send(".\r");
        std::this_thread::sleep_for(100ms);
        drained = pty.Receive(big.size());
    });
    const std::size_t written = HandlerWrite(big);
    device.join();

    EXPECT_EQ(written, big.size());
    EXPECT_EQ(drained.size(), big.size());
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(WaitForReceived(2));
    EXPECT_EQ(received, ".\r");
    EXPECT_EQ(nestedRxEvents, 0);
}

TEST_F(QtSerialPortTest, AReceiveEventQueuedBeforeCloseDoesNotFireAfterReopening)
{
    const std::string big(256 * 1024, 'F');
    port.Open();
    std::thread device([&] {
        pty.Send("stale");
        std::this_thread::sleep_for(100ms);
        pty.Receive(big.size());
    });
    HandlerWrite(big);  // the reply is reported inside, its event queued
    device.join();
    port.Close();  // the same handler closes and opens again
    port.Open();
    QTest::qWait(200);
    EXPECT_EQ(rxEvents, 0);

    pty.Send("new");  // the new opening gets its own events
    ASSERT_TRUE(WaitForReceived(3));
    EXPECT_EQ(received, "new");
}

TEST_F(QtSerialPortTest, CloseDiscardsWhatWaits)
{
    port.Open();
    pty.Send("old reply");  // waits in the line's queue: no event loop has run
    port.Close();
    port.Open();
    QTest::qWait(200);
    EXPECT_EQ(rxEvents, 0);
    EXPECT_EQ(port.InputCount(), 0u);
}

TEST_F(QtSerialPortTest, ACommandWrittenJustBeforeCloseStillReachesTheDevice)
{
    port.Open();
    port.Write("X99Y", 4);
    port.Close();
    EXPECT_EQ(pty.Receive(4), "X99Y");
}

TEST_F(QtSerialPortTest, AWriteThatTimesOutReturnsShortWithoutError)
{
    QtSerialPort quick(QtSerialPort::WriteTimeout{200, 0});
    quick.SetPort(pty.Path());
    quick.Open();
    const std::string big(1024 * 1024, 'F');  // the device reads nothing

    QElapsedTimer clock;
    clock.start();
    const std::size_t written = quick.Write(big.data(), big.size());
    EXPECT_LT(written, big.size());
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_LT(clock.elapsed(), kPatienceMs);

    // The device catches up with what the line holds; the rest was abandoned.
    EXPECT_FALSE(pty.Receive(1).empty());
    pty.Receive(big.size(), 300ms);
    EXPECT_EQ(quick.Write("ok", 2), 2u);
    std::string tail;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!tail.ends_with("ok") && std::chrono::steady_clock::now() < deadline) tail += pty.Receive(big.size(), 100ms);
    EXPECT_TRUE(tail.ends_with("ok")) << tail.size() << " bytes";
}

TEST_F(QtSerialPortTest, TheDeviceGoingAwayClosesThePortReportsItOnceAndDoesNotSpin)
{
    port.Open();
    pty.HangUp();
    // Closed at once, told from the event loop a moment later: a handler that meets the
    // port in between (a receive event, the next page's write) meets the device's going
    // away too, not a port that is not open.
    QElapsedTimer waited;
    waited.start();
    std::string meanwhile;
    while (meanwhile.empty() && waited.elapsed() < kPatienceMs) {
        QCoreApplication::processEvents();
        meanwhile = Thrown([&] { port.InputCount(); });
    }
    ASSERT_TRUE(lost.empty()) << "told before a handler could meet the closed port";
    EXPECT_EQ(meanwhile.rfind(ErrorText(PortOperation::Read, EIO), 0), 0u) << meanwhile;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.empty(); }, kPatienceMs));
    EXPECT_FALSE(port.Connected());

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = CpuSeconds();
    QTest::qWait(300);
    const double cpuShare = (CpuSeconds() - cpuBefore) / (static_cast<double>(clock.elapsed()) / 1000.0);
    EXPECT_LT(cpuShare, 0.5) << "the event loop spins after the hang-up";

    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].rfind(ErrorText(PortOperation::Read, EIO), 0), 0u) << lost[0];
    EXPECT_TRUE(lost[0].ends_with(" - the port has been closed; check that the device is still connected")) << lost[0];
    EXPECT_EQ(rxEvents, 0);
    EXPECT_EQ(Thrown([&] { port.Write("X11Y", 4); }), ErrorText(PortOperation::Write, EBADF));
}

TEST_F(QtSerialPortTest, TheDeviceGoingAwayDuringAWriteFailsTheWriteAndIsReportedAfterIt)
{
    const std::string big(256 * 1024, 'F');
    port.Open();
    std::thread device([&] {
        std::this_thread::sleep_for(100ms);
        pty.HangUp();
    });
    const std::string thrown = Thrown([&] { HandlerWrite(big); });
    device.join();

    EXPECT_EQ(thrown.rfind(ErrorText(PortOperation::Write, EIO), 0), 0u) << thrown;
    EXPECT_TRUE(lost.empty());  // told between handlers, not inside this one
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.empty(); }, kPatienceMs));
    QTest::qWait(100);
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_FALSE(port.Connected());
}

// Each failing operation throws with its own text, so that the error box names what failed.
TEST_F(QtSerialPortTest, EachFailingOperationThrowsItsOwnText)
{
    char buffer[4];
    // Qt locks a port by a file named after its path, so tests side by side need paths of their own.
    const TempFolder folder("quillon-port-errors");
    QtSerialPort missing;
    missing.SetPort(folder.Path("no-such-port"));
    const auto start = [](std::string_view text) { return std::string(text) + " (win error code: "; };
    const struct {
        const char* what;
        std::function<void()> call;
        std::string expected;  // the start of the message
    } cases[] = {
        {"open a missing port", [&] { missing.Open(); }, ErrorText(PortOperation::Open, ENOENT)},
        {"write to a closed port", [&] { port.Write("X", 1); }, ErrorText(PortOperation::Write, EBADF)},
        {"count on a closed port", [&] { port.InputCount(); }, ErrorText(PortOperation::InputCount, EBADF)},
        {"read a closed port", [&] { port.Read(buffer, sizeof buffer); }, ErrorText(PortOperation::Read, EBADF)},
        // Last: it opens the port. Qt refuses a rate of 0 on any port.
        {"set a rate the port refuses",
         [&] {
             port.Open();
             port.SetBaudRate(0);
         },
         start(PortOperationText(PortOperation::Settings))},
    };
    for (const auto& c : cases) {
        const std::string thrown = Thrown(c.call);
        EXPECT_EQ(thrown.rfind(c.expected, 0), 0u) << c.what << ": " << thrown;
    }
}

TEST_F(QtSerialPortTest, PortsThatCannotBeOpenedThrowTheSystemsReason)
{
    // Paths of this test's own: Qt locks a port by a file named after its path.
    const TempFolder folder("quillon-port-open");
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {folder.Path("no-such-port"), ENOENT},
        {folder.Write("not-a-port", ""), ENOTTY},
        {folder.Path().string(), EISDIR},
    };
    for (const auto& c : cases) {
        QtSerialPort other;
        other.SetPort(c.path);
        EXPECT_EQ(Thrown([&] { other.Open(); }), ErrorText(PortOperation::Open, c.code)) << c.path;
        EXPECT_FALSE(other.Connected()) << c.path;
    }
}

TEST_F(QtSerialPortTest, APortInUseIsRefusedWithAHintAndTheOwnerKeepsIt)
{
    port.Open();
    QtSerialPort other;
    other.SetPort(pty.Path());
    const std::string thrown = Thrown([&] { other.Open(); });
    EXPECT_EQ(thrown.rfind("Unable to open com port (win error code: " + std::to_string(EACCES) + ") ", 0), 0u)
        << thrown;
    // This user may use the port: it is held, by no other program this user can see.
    EXPECT_TRUE(thrown.ends_with(" - the port is held by another program (perhaps of another user); close it first"))
        << thrown;
    EXPECT_EQ(thrown.find("dialout"), std::string::npos) << thrown;
    EXPECT_FALSE(other.Connected());

    EXPECT_EQ(HandlerWrite("X11Y"), 4u);
    EXPECT_EQ(pty.Receive(4), "X11Y");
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

TEST_F(QtSerialPortTest, ANewNameMovesAnOpenPortAndFreesTheOldOne)
{
    Pty second;
    port.Open();
    port.SetPort(second.Path());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(HandlerWrite("X11Y"), 4u);
    EXPECT_EQ(second.Receive(4), "X11Y");

    QtSerialPort other;
    other.SetPort(pty.Path());
    EXPECT_NO_THROW(other.Open());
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
