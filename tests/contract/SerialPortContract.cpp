// The serial port's contract (tests/contract/SerialPortContract.h) against a line whose
// device end the case plays: the line settings, bytes in both directions unchanged,
// receive events only between handlers and never inside one (a write waiting for the
// line, a handler's modal loop), closing discards input but not output, a write that
// times out, the device going away, and the failures' texts.
#include "tests/contract/SerialPortContract.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Texts.h"
#include "tests/support/Thrown.h"

namespace quillon::test {

using namespace std::chrono_literals;

void SerialPortContract::SetUp()
{
    bench = GetParam().Make();
    line = bench->NewLine();
    port = bench->NewPort();
    port->SetPort(line->Name());
    // A receive handler that reads what waits, as the logic's handler does, and records
    // whether it was ever entered inside a write.
    port->OnRxChar = [this] {
        ++rxEvents;
        if (inWrite) ++nestedRxEvents;
        std::string bytes(port->InputCount(), '\0');
        bytes.resize(port->Read(bytes.data(), bytes.size()));
        received += bytes;
    };
    port->OnLost = [this](const PortError& failure) { lost.push_back(failure.what()); };
}

void SerialPortContract::TearDown()
{
    port.reset();
    line.reset();
    bench.reset();
}

std::size_t SerialPortContract::HandlerWrite(const std::string& bytes)
{
    inWrite = true;
    const std::size_t written = port->Write(bytes.data(), bytes.size());
    inWrite = false;
    return written;
}

bool SerialPortContract::WaitForReceived(std::size_t count)
{
    return bench->PumpUntil([&] { return received.size() >= count; });
}

TEST_P(SerialPortContract, OpensWithTheLineSettingsAndAppliesANewRateAtOnce)
{
    port->Open();
    ASSERT_TRUE(port->Connected());
    EXPECT_EQ(line->Settings(), "rate=115200 csize=8 parity=0 stopbits=1 rtscts=0 xonxoff=0 raw=1");

    port->SetBaudRate(9600);
    EXPECT_EQ(line->Settings().substr(0, 10), "rate=9600 ");

    port->Close();
    port->SetBaudRate(57600);
    port->Open();
    EXPECT_EQ(line->Settings().substr(0, 11), "rate=57600 ");
}

TEST_P(SerialPortContract, BytesCrossUnchangedInBothDirections)
{
    std::string everyByte;
    for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
    const std::string frame = "X" + std::string(520, 'F') + "Y";

    port->Open();
    EXPECT_EQ(HandlerWrite(everyByte), everyByte.size());
    EXPECT_EQ(HandlerWrite(frame), frame.size());
    EXPECT_EQ(line->Receive(everyByte.size() + frame.size()), everyByte + frame);

    line->Send(everyByte);
    ASSERT_TRUE(WaitForReceived(everyByte.size()));
    EXPECT_EQ(received, everyByte);
}

TEST_P(SerialPortContract, AReplySplitAcrossReceiveEventsIsReadWhole)
{
    port->Open();
    char none[16];
    EXPECT_EQ(port->Read(none, sizeof none), 0u);  // never waits for bytes

    line->Send("<123");
    ASSERT_TRUE(WaitForReceived(4));
    line->Send("45678\r");
    ASSERT_TRUE(WaitForReceived(10));
    EXPECT_EQ(received, "<12345678\r");
    EXPECT_GE(rxEvents, 2);

    // Two replies in one go arrive together or apart, never changed.
    line->Send(".\r<2>\r");
    ASSERT_TRUE(WaitForReceived(16));
    EXPECT_EQ(received, "<12345678\r.\r<2>\r");
}

TEST_P(SerialPortContract, BytesLeftUnreadBringNoEventOfTheirOwn)
{
    port->OnRxChar = [this] {
        ++rxEvents;
        if (port->InputCount() < 4) return;  // as the probe does with a short read
        std::string bytes(port->InputCount(), '\0');
        received += bytes.substr(0, port->Read(bytes.data(), bytes.size()));
    };
    port->Open();
    line->Send("ab");
    ASSERT_TRUE(bench->PumpUntil([&] { return rxEvents == 1; }));
    bench->PumpFor(200ms);
    EXPECT_EQ(rxEvents, 1);
    EXPECT_EQ(port->InputCount(), 2u);

    line->Send("cd");
    ASSERT_TRUE(WaitForReceived(4));
    EXPECT_EQ(received, "abcd");
}

// The device answers while a long write waits for the line: the receive event must come
// only after the writing handler returned.
TEST_P(SerialPortContract, BytesArrivingDuringAWriteAreDeliveredAfterIt)
{
    const std::string big(256 * 1024, 'F');  // more than the line holds, so the write waits
    port->Open();
    line->StartReplyDuringWrite(".\r", big.size());
    const std::size_t written = HandlerWrite(big);
    EXPECT_EQ(line->FinishReplyDuringWrite(), big.size());

    EXPECT_EQ(written, big.size());
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(WaitForReceived(2));
    EXPECT_EQ(received, ".\r");
    EXPECT_EQ(nestedRxEvents, 0);
}

// A receive handler that runs a modal loop (a message box) is not entered again from it;
// the bytes that came meanwhile are told once it has returned.
TEST_P(SerialPortContract, AReceiveHandlerRunningAModalLoopIsNotEnteredAgain)
{
    int depth = 0;
    int deepest = 0;
    port->OnRxChar = [&] {
        ++rxEvents;
        deepest = std::max(deepest, ++depth);
        std::string bytes(port->InputCount(), '\0');
        received += bytes.substr(0, port->Read(bytes.data(), bytes.size()));
        if (rxEvents == 1) {
            line->Send("second");
            bench->PumpFor(300ms);  // the modal loop: the second reply arrives inside it
        }
        --depth;
    };
    port->Open();
    line->Send("first");
    ASSERT_TRUE(WaitForReceived(11));
    EXPECT_EQ(received, "firstsecond");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(rxEvents, 2);
}

TEST_P(SerialPortContract, AReceiveEventQueuedBeforeCloseDoesNotFireAfterReopening)
{
    const std::string big(256 * 1024, 'F');
    port->Open();
    line->StartReplyDuringWrite("stale", big.size());
    HandlerWrite(big);  // the reply arrives meanwhile
    line->FinishReplyDuringWrite();
    port->Close();  // the same handler closes and opens again
    port->Open();
    bench->PumpFor(200ms);
    EXPECT_EQ(rxEvents, 0);

    line->Send("new");  // the new opening gets its own events
    ASSERT_TRUE(WaitForReceived(3));
    EXPECT_EQ(received, "new");
}

TEST_P(SerialPortContract, CloseDiscardsWhatWaits)
{
    port->Open();
    line->Send("old reply");  // no event has been handled: the port has told nothing yet
    std::this_thread::sleep_for(100ms);
    port->Close();
    port->Open();
    bench->PumpFor(200ms);
    EXPECT_EQ(rxEvents, 0);
    EXPECT_EQ(port->InputCount(), 0u);
}

TEST_P(SerialPortContract, ACommandWrittenJustBeforeCloseStillReachesTheDevice)
{
    port->Open();
    port->Write("X99Y", 4);
    port->Close();
    EXPECT_EQ(line->Receive(4), "X99Y");
}

TEST_P(SerialPortContract, AWriteThatTimesOutReturnsShortWithoutError)
{
    const std::unique_ptr<SerialPort> quick = bench->NewPort(200, 0);
    quick->SetPort(line->Name());
    quick->Open();
    const std::string big(1024 * 1024, 'F');  // the device reads nothing

    const auto start = std::chrono::steady_clock::now();
    const std::size_t written = quick->Write(big.data(), big.size());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(written, big.size());
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, std::chrono::milliseconds(kPatienceMs));

    // The device catches up with what the driver took; the rest was abandoned, not sent later.
    EXPECT_EQ(line->Drain(300ms), written);
    EXPECT_EQ(quick->Write("ok", 2), 2u);
    EXPECT_EQ(line->Receive(2), "ok");
}

TEST_P(SerialPortContract, TheDeviceGoingAwayClosesThePortReportsItOnceAndDoesNotSpin)
{
    port->Open();
    line->HangUp();
    // Closed at once, told from the event loop a moment later: a handler that meets the
    // port in between (a receive event, the next page's write) meets the device's going
    // away too, not a port that is not open.
    std::string meanwhile;
    ASSERT_TRUE(bench->PumpUntil([&] {
        meanwhile = Thrown([&] { port->InputCount(); });
        return !meanwhile.empty() || !lost.empty();
    }));
    ASSERT_TRUE(lost.empty()) << "told before a handler could meet the closed port";
    EXPECT_TRUE(meanwhile.starts_with(bench->LostStart(PortOperation::Read))) << meanwhile;
    EXPECT_TRUE(meanwhile.ends_with(text::kPortLost)) << meanwhile;
    EXPECT_EQ(Thrown([&] { port->Write("X11Y", 4); }), meanwhile);

    ASSERT_TRUE(bench->PumpUntil([&] { return !lost.empty(); }));
    EXPECT_FALSE(port->Connected());
    const std::optional<double> cpuBefore = bench->CpuSeconds();
    const auto waitStart = std::chrono::steady_clock::now();
    bench->PumpFor(300ms);
    if (cpuBefore) {
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
        EXPECT_LT((*bench->CpuSeconds() - *cpuBefore) / waited, 0.5) << "the event loop spins after the hang-up";
    }
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0], meanwhile);
    EXPECT_EQ(rxEvents, 0);
    // Told: the port is closed like any other.
    EXPECT_EQ(Thrown([&] { port->Write("X11Y", 4); }), bench->NotOpen(PortOperation::Write));
}

// The logic closes the lost port before it has been told (a handler met the failure) and
// opens another: the loss is not told to the new opening.
TEST_P(SerialPortContract, ALossNotYetToldIsDroppedWhenTheLogicClosesThePort)
{
    const std::unique_ptr<DeviceLine> second = bench->NewLine();
    port->Open();
    line->HangUp();
    ASSERT_TRUE(bench->PumpUntil([&] { return !Thrown([&] { port->InputCount(); }).empty() || !lost.empty(); }));
    ASSERT_TRUE(lost.empty());
    port->Close();
    port->SetPort(second->Name());
    port->Open();
    bench->PumpFor(200ms);
    EXPECT_TRUE(lost.empty());
    EXPECT_TRUE(port->Connected());
    EXPECT_EQ(HandlerWrite("X11Y"), 4u);
    EXPECT_EQ(second->Receive(4), "X11Y");
}

TEST_P(SerialPortContract, TheDeviceGoingAwayDuringAWriteFailsTheWriteAndIsReportedAfterIt)
{
    const std::string big(1024 * 1024, 'F');  // the device reads nothing: the write waits
    port->Open();
    line->HangUp(300ms);
    const std::string thrown = Thrown([&] { HandlerWrite(big); });

    EXPECT_TRUE(thrown.starts_with(bench->LostStart(PortOperation::Write))) << thrown;
    EXPECT_TRUE(lost.empty());  // told between handlers, not inside this one
    ASSERT_TRUE(bench->PumpUntil([&] { return !lost.empty(); }));
    bench->PumpFor(100ms);
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_FALSE(port->Connected());
}

// Each failing operation throws with its own text and the system's number, so that the
// error box names what failed.
TEST_P(SerialPortContract, EachFailingOperationThrowsItsOwnText)
{
    char buffer[4];
    const struct {
        const char* what;
        std::function<void()> call;
        PortOperation operation;
    } cases[] = {
        {"write to a closed port", [&] { port->Write("X", 1); }, PortOperation::Write},
        {"count on a closed port", [&] { port->InputCount(); }, PortOperation::InputCount},
        {"read a closed port", [&] { port->Read(buffer, sizeof buffer); }, PortOperation::Read},
    };
    for (const auto& c : cases) EXPECT_EQ(Thrown(c.call), bench->NotOpen(c.operation)) << c.what;
    // The explanation is the system's, without its line end.
    const std::string closed = bench->NotOpen(PortOperation::Read);
    EXPECT_TRUE(closed.starts_with("ReadFile function failed (win error code: ")) << closed;
    EXPECT_NE(closed.back(), '\n');
    EXPECT_NE(closed.back(), '\r');

    if (const std::optional<unsigned> refused = bench->RefusedRate()) {
        port->Open();
        const std::string thrown = Thrown([&] { port->SetBaudRate(*refused); });
        EXPECT_TRUE(thrown.starts_with(std::string(PortOperationText(PortOperation::Settings)) + " (win error code: "))
            << thrown;
    }
}

TEST_P(SerialPortContract, PortsThatCannotBeOpenedThrowTheSystemsReason)
{
    for (const SerialPortBench::OpenFailure& c : bench->OpenFailures()) {
        const std::unique_ptr<SerialPort> other = bench->NewPort();
        other->SetPort(c.name);
        const std::string thrown = Thrown([&] { other->Open(); });
        if (c.end.empty()) {
            EXPECT_EQ(thrown, c.start) << c.what;
        }
        EXPECT_TRUE(thrown.starts_with(c.start)) << c.what << ": " << thrown;
        EXPECT_TRUE(thrown.ends_with(c.end)) << c.what << ": " << thrown;
        EXPECT_FALSE(other->Connected()) << c.what;
    }
}

TEST_P(SerialPortContract, APortInUseIsRefusedWithAHintAndTheOwnerKeepsIt)
{
    const std::optional<std::string> held = bench->HeldStart();
    if (!held) GTEST_SKIP() << "this system opens a serial port twice";
    port->Open();
    const std::unique_ptr<SerialPort> other = bench->NewPort();
    other->SetPort(line->Name());
    const std::string thrown = Thrown([&] { other->Open(); });
    EXPECT_TRUE(thrown.starts_with(*held)) << thrown;
    // This user may use the port: it is held, by no other program this user can see.
    EXPECT_TRUE(thrown.ends_with(" - the port is held by another program (perhaps of another user); close it first"))
        << thrown;
    EXPECT_FALSE(other->Connected());

    EXPECT_EQ(HandlerWrite("X11Y"), 4u);
    EXPECT_EQ(line->Receive(4), "X11Y");
}

TEST_P(SerialPortContract, ANewNameMovesAnOpenPortAndFreesTheOldOne)
{
    const std::unique_ptr<DeviceLine> second = bench->NewLine();
    port->Open();
    port->SetPort(second->Name());
    EXPECT_TRUE(port->Connected());
    EXPECT_EQ(HandlerWrite("X11Y"), 4u);
    EXPECT_EQ(second->Receive(4), "X11Y");

    const std::unique_ptr<SerialPort> other = bench->NewPort();
    other->SetPort(line->Name());
    EXPECT_NO_THROW(other->Open());
}

}  // namespace quillon::test
