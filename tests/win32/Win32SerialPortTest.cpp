// The serial port on the Win32 API against a pseudo-terminal that Wine shows as a COM port:
// line settings, bytes in both directions unchanged, receive events only between handlers,
// closing discards input but not output, the device going away, and the failures' texts.
//
// The split: this Windows program plays the tool and holds every assertion; the device's
// end of each line is the tests' Linux peer (tests/win32/line_peer.py), which opens the
// pseudo-terminal, maps it to a free COM port of the shared Wine prefix, and sends, reads,
// reports the terminal's settings or hangs up when a test asks over its connection
// (RemoteLine). scripts/wine-run starts the peer beside this program.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortError.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32SerialPort.h"
#include "platform/win32/Win32Text.h"
#include "tests/win32/Pump.h"
#include "tests/win32/RemoteLine.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// The start of a failure's message for a Windows error number.
std::string ErrorText(PortOperation operation, DWORD code)
{
    return PortError(operation, static_cast<int>(code), SystemErrorText(code)).what();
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

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

// A port on a pseudo-terminal, with a receive handler that reads what waits, as the
// logic's handler does, and records whether it was ever entered inside a write.
struct Win32SerialPortTest : ::testing::Test {
    Win32EventLoop loop;
    RemoteLine line;
    Win32SerialPort port{loop};
    std::string received;
    int rxEvents = 0;
    int nestedRxEvents = 0;
    bool inWrite = false;
    std::vector<std::string> lost;

    void SetUp() override
    {
        port.SetPort(line.Name());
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
        return PumpUntil([&] { return received.size() >= count; });
    }
};

TEST_F(Win32SerialPortTest, OpensWithTheLineSettingsAndAppliesANewRateAtOnce)
{
    port.Open();
    ASSERT_TRUE(port.Connected());
    EXPECT_EQ(line.Settings(), "rate=115200 csize=8 parity=0 stopbits=1 rtscts=0 xonxoff=0 raw=1");

    port.SetBaudRate(9600);
    EXPECT_EQ(line.Settings().substr(0, 10), "rate=9600 ");

    port.Close();
    port.SetBaudRate(57600);
    port.Open();
    EXPECT_EQ(line.Settings().substr(0, 11), "rate=57600 ");
}

TEST_F(Win32SerialPortTest, BytesCrossUnchangedInBothDirections)
{
    std::string everyByte;
    for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
    const std::string frame = "X" + std::string(520, 'F') + "Y";

    port.Open();
    EXPECT_EQ(HandlerWrite(everyByte), everyByte.size());
    EXPECT_EQ(HandlerWrite(frame), frame.size());
    EXPECT_EQ(line.Receive(everyByte.size() + frame.size()), everyByte + frame);

    line.Send(everyByte);
    ASSERT_TRUE(WaitForReceived(everyByte.size()));
    EXPECT_EQ(received, everyByte);
}

TEST_F(Win32SerialPortTest, AReplySplitAcrossReceiveEventsIsReadWhole)
{
    port.Open();
    char none[16];
    EXPECT_EQ(port.Read(none, sizeof none), 0u);  // never waits for bytes

    line.Send("<123");
    ASSERT_TRUE(WaitForReceived(4));
    line.Send("45678\r");
    ASSERT_TRUE(WaitForReceived(10));
    EXPECT_EQ(received, "<12345678\r");
    EXPECT_GE(rxEvents, 2);

    // Two replies in one go arrive together or apart, never changed.
    line.Send(".\r<2>\r");
    ASSERT_TRUE(WaitForReceived(16));
    EXPECT_EQ(received, "<12345678\r.\r<2>\r");
}

TEST_F(Win32SerialPortTest, BytesLeftUnreadBringNoEventOfTheirOwn)
{
    port.OnRxChar = [this] {
        ++rxEvents;
        if (port.InputCount() < 4) return;  // as the probe does with a short read
        std::string bytes(port.InputCount(), '\0');
        received += bytes.substr(0, port.Read(bytes.data(), bytes.size()));
    };
    port.Open();
    line.Send("ab");
    ASSERT_TRUE(PumpUntil([&] { return rxEvents == 1; }));
    PumpFor(200ms);
    EXPECT_EQ(rxEvents, 1);
    EXPECT_EQ(port.InputCount(), 2u);

    line.Send("cd");
    ASSERT_TRUE(WaitForReceived(4));
    EXPECT_EQ(received, "abcd");
}

// The device answers while a long write waits for the line: the receive event must come
// only after the writing handler returned.
TEST_F(Win32SerialPortTest, BytesArrivingDuringAWriteAreDeliveredAfterIt)
{
    const std::string big(256 * 1024, 'F');  // more than the line holds, so the write waits
    port.Open();
    line.StartReplyDuringWrite(".\r", big.size());
    const std::size_t written = HandlerWrite(big);
    EXPECT_EQ(line.FinishReplyDuringWrite(), big.size());

    EXPECT_EQ(written, big.size());
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(WaitForReceived(2));
    EXPECT_EQ(received, ".\r");
    EXPECT_EQ(nestedRxEvents, 0);
}

// A receive handler that runs a modal loop (a message box) is not entered again from it;
// the bytes that came meanwhile are told once it has returned.
TEST_F(Win32SerialPortTest, AReceiveHandlerRunningAModalLoopIsNotEnteredAgain)
{
    int depth = 0;
    int deepest = 0;
    port.OnRxChar = [&] {
        ++rxEvents;
        deepest = std::max(deepest, ++depth);
        std::string bytes(port.InputCount(), '\0');
        received += bytes.substr(0, port.Read(bytes.data(), bytes.size()));
        if (rxEvents == 1) {
            line.Send("second");
            PumpFor(300ms);  // the modal loop: the second reply arrives inside it
        }
        --depth;
    };
    port.Open();
    line.Send("first");
    ASSERT_TRUE(WaitForReceived(11));
    EXPECT_EQ(received, "firstsecond");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(rxEvents, 2);
}

TEST_F(Win32SerialPortTest, AReceiveEventQueuedBeforeCloseDoesNotFireAfterReopening)
{
    const std::string big(256 * 1024, 'F');
    port.Open();
    line.StartReplyDuringWrite("stale", big.size());
    HandlerWrite(big);  // the reply arrives meanwhile: its signal is queued
    line.FinishReplyDuringWrite();
    // The next event closes and opens the port again, after the signal and before the
    // receive event that the signal brings.
    loop.Post([&] {
        port.Close();
        port.Open();
    });
    PumpFor(200ms);
    EXPECT_EQ(rxEvents, 0);

    line.Send("new");  // the new opening gets its own events
    ASSERT_TRUE(WaitForReceived(3));
    EXPECT_EQ(received, "new");
}

TEST_F(Win32SerialPortTest, CloseDiscardsWhatWaits)
{
    port.Open();
    line.Send("old reply");  // no message has been handled: the port has told nothing yet
    Sleep(100);
    port.Close();
    port.Open();
    PumpFor(200ms);
    EXPECT_EQ(rxEvents, 0);
    EXPECT_EQ(port.InputCount(), 0u);
}

TEST_F(Win32SerialPortTest, ACommandWrittenJustBeforeCloseStillReachesTheDevice)
{
    port.Open();
    port.Write("X99Y", 4);
    port.Close();
    EXPECT_EQ(line.Receive(4, 2000ms), "X99Y");
}

TEST_F(Win32SerialPortTest, AWriteThatTimesOutReturnsShortWithoutError)
{
    Win32SerialPort quick(loop, Win32SerialPort::WriteTimeout{200, 0});
    quick.SetPort(line.Name());
    quick.Open();
    const std::string big(1024 * 1024, 'F');  // the device reads nothing

    const auto start = std::chrono::steady_clock::now();
    const std::size_t written = quick.Write(big.data(), big.size());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(written, big.size());
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 5s);

    // The device catches up; the rest was abandoned, not sent later.
    EXPECT_EQ(line.Drain(300ms), written);
    EXPECT_EQ(quick.Write("ok", 2), 2u);
    EXPECT_EQ(line.Receive(2), "ok");
}

TEST_F(Win32SerialPortTest, TheDeviceGoingAwayClosesThePortAndReportsItOnce)
{
    port.Open();
    line.HangUp();
    // Closed at once, told from the event loop a moment later: a handler that meets the
    // port in between (a receive event, the next page's write) meets the device's going
    // away too, not a port that is not open.
    const std::string lostRead = "ReadFile function failed (win error code: ";
    std::string meanwhile;
    ASSERT_TRUE(PumpUntil([&] {
        meanwhile = Thrown([&] { port.InputCount(); });
        return !meanwhile.empty() || !lost.empty();
    }));
    ASSERT_TRUE(lost.empty()) << "told before a handler could meet the closed port";
    EXPECT_TRUE(StartsWith(meanwhile, lostRead)) << meanwhile;
    EXPECT_TRUE(meanwhile.ends_with(" - the port has been closed; check that the device is still connected"))
        << meanwhile;
    EXPECT_EQ(Thrown([&] { port.Write("X11Y", 4); }), meanwhile);

    ASSERT_TRUE(PumpUntil([&] { return !lost.empty(); }));
    EXPECT_FALSE(port.Connected());
    PumpFor(200ms);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0], meanwhile);
    EXPECT_EQ(rxEvents, 0);
    // Told: the port is closed like any other.
    EXPECT_EQ(Thrown([&] { port.Write("X11Y", 4); }), ErrorText(PortOperation::Write, ERROR_INVALID_HANDLE));
}

// The logic closes the lost port before it has been told (a handler met the failure) and
// opens another: the loss is not told to the new opening.
TEST_F(Win32SerialPortTest, ALossNotYetToldIsDroppedWhenTheLogicClosesThePort)
{
    RemoteLine second;
    port.Open();
    line.HangUp();
    ASSERT_TRUE(PumpUntil([&] { return !Thrown([&] { port.InputCount(); }).empty() || !lost.empty(); }));
    ASSERT_TRUE(lost.empty());
    port.Close();
    port.SetPort(second.Name());
    port.Open();
    PumpFor(200ms);
    EXPECT_TRUE(lost.empty());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(HandlerWrite("X11Y"), 4u);
    EXPECT_EQ(second.Receive(4), "X11Y");
}

TEST_F(Win32SerialPortTest, TheDeviceGoingAwayDuringAWriteFailsTheWriteAndIsReportedAfterIt)
{
    const std::string big(1024 * 1024, 'F');  // the device reads nothing: the write waits
    port.Open();
    line.HangUp(300ms);
    const std::string thrown = Thrown([&] { HandlerWrite(big); });

    EXPECT_TRUE(StartsWith(thrown, "WriteFile function failed (win error code: ")) << thrown;
    EXPECT_TRUE(lost.empty());  // told between handlers, not inside this one
    ASSERT_TRUE(PumpUntil([&] { return !lost.empty(); }));
    PumpFor(100ms);
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_FALSE(port.Connected());
}

// Each failing operation throws with its own text and the Windows error number, so that
// the error box names what failed. (A rate the driver refuses cannot be shown: Wine takes
// every rate.)
TEST_F(Win32SerialPortTest, EachFailingOperationThrowsItsOwnText)
{
    char buffer[4];
    const struct {
        const char* what;
        std::function<void()> call;
        std::string expected;  // the start of the message
    } cases[] = {
        {"write to a closed port", [&] { port.Write("X", 1); }, ErrorText(PortOperation::Write, ERROR_INVALID_HANDLE)},
        {"count on a closed port", [&] { port.InputCount(); },
         ErrorText(PortOperation::InputCount, ERROR_INVALID_HANDLE)},
        {"read a closed port", [&] { port.Read(buffer, sizeof buffer); },
         ErrorText(PortOperation::Read, ERROR_INVALID_HANDLE)},
    };
    for (const auto& c : cases) {
        const std::string thrown = Thrown(c.call);
        EXPECT_TRUE(StartsWith(thrown, c.expected)) << c.what << ": " << thrown;
    }
    // The explanation is the system's, without its line end.
    const std::string closed = ErrorText(PortOperation::Read, ERROR_INVALID_HANDLE);
    EXPECT_EQ(closed, "ReadFile function failed (win error code: 6) " + SystemErrorText(ERROR_INVALID_HANDLE));
    EXPECT_NE(closed.back(), '\n');
    EXPECT_NE(closed.back(), '\r');
}

// Each hint in the words the Linux port uses where the two meet the same case (a port
// held by another program, which Windows cannot name; a port lost: see the hang-up).
TEST_F(Win32SerialPortTest, PortsThatCannotBeOpenedThrowTheSystemsReasonWithAHint)
{
    const std::string missing = line.MapMissing();
    const std::string file = line.MapFile();
    const std::string noSuchPort =
        " - there is no port of this name: check the name, that the USB serial adapter is plugged in, and that its "
        "driver is installed (Device Manager lists the ports under \"Ports (COM & LPT)\")";
    const struct {
        std::string name;
        bool held;          // held by another opening meanwhile
        std::string start;  // the message's start
        std::string hint;   // its end
    } cases[] = {
        {missing, false, "Unable to open com port (win error code: ", noSuchPort},
        {"COM251", false, "Unable to open com port (win error code: 2) ", noSuchPort},
        {file, false, "Unable to open com port (win error code: ", " - " + file + " is no serial port"},
        // As a terminal program holds a port. Wine lets its serial ports be opened twice,
        // so the hold is shown on the name mapped to a file, whose sharing it enforces.
        {file, true, "Unable to open com port (win error code: 32) ",
         " - the port is held by another program (perhaps of another user); close it first"},
    };
    for (const auto& c : cases) {
        const HANDLE holder = c.held ? CreateFileW(Win32SerialPort::DevicePath(c.name).c_str(),
                                                   GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                     : nullptr;
        ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.name;
        Win32SerialPort other(loop);
        other.SetPort(c.name);
        const std::string thrown = Thrown([&] { other.Open(); });
        EXPECT_TRUE(StartsWith(thrown, c.start)) << c.name << ": " << thrown;
        EXPECT_TRUE(thrown.ends_with(c.hint)) << c.name << ": " << thrown;
        EXPECT_FALSE(other.Connected()) << c.name;
        if (holder != nullptr) CloseHandle(holder);
    }
}

TEST_F(Win32SerialPortTest, ANewNameMovesAnOpenPortAndFreesTheOldOne)
{
    RemoteLine second;
    port.Open();
    port.SetPort(second.Name());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(HandlerWrite("X11Y"), 4u);
    EXPECT_EQ(second.Receive(4), "X11Y");

    Win32SerialPort other(loop);
    other.SetPort(line.Name());
    EXPECT_NO_THROW(other.Open());
}

// A port is a device, whatever way its name is written; COM10 and above need the device
// form, which every name is given.
TEST(Win32SerialPortNames, ABareNameIsADevice)
{
    const struct {
        const char* name;
        const wchar_t* path;
    } cases[] = {
        {"COM3", L"\\\\.\\COM3"},   {"com12", L"\\\\.\\com12"},        {"COM256", L"\\\\.\\COM256"},
        {"CNCA0", L"\\\\.\\CNCA0"}, {"\\\\.\\COM12", L"\\\\.\\COM12"}, {"\\\\?\\usb#vid_0403", L"\\\\?\\usb#vid_0403"},
    };
    for (const auto& c : cases) EXPECT_EQ(Win32SerialPort::DevicePath(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace quillon::test
