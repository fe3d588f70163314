// What only the serial port on the Win32 API does, beside the serial port's contract that
// it keeps as every platform's port does (tests/contract/, run in PortContracts.cpp), against
// a pseudo-terminal that Wine shows as a COM port: a port's signal queued before the port
// closes and opens again, a port held by another opening (shown on a name mapped to a file,
// since Wine opens a serial port twice), and the device path of a name.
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
#include "tests/support/Thrown.h"
#include "tests/win32/Pump.h"
#include "tests/win32/RemoteLine.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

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

// The port's signal (its pending read ended) is a message of its own, queued before the
// receive event it brings: a port closed and opened between the two tells nothing stale.
TEST_F(Win32SerialPortTest, ASignalQueuedBeforeCloseBringsNoEventAfterReopening)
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

// A port held by another opening is refused with the hint in the words the Linux port uses
// (Windows cannot name the program). The other names that do not open are the contract's.
TEST_F(Win32SerialPortTest, AHeldPortIsRefusedWithAHint)
{
    // As a terminal program holds a port. Wine lets its serial ports be opened twice, so
    // the hold is shown on the name mapped to a file, whose sharing it enforces.
    const std::string file = line.MapFile();
    const HANDLE holder = CreateFileW(Win32SerialPort::DevicePath(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << file;
    Win32SerialPort other(loop);
    other.SetPort(file);
    const std::string thrown = Thrown([&] { other.Open(); });
    EXPECT_TRUE(thrown.starts_with("Unable to open com port (win error code: 32) ")) << thrown;
    EXPECT_TRUE(thrown.ends_with(" - the port is held by another program (perhaps of another user); close it first"))
        << thrown;
    EXPECT_FALSE(other.Connected());
    CloseHandle(holder);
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
