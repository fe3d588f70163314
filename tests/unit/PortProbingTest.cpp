// Port discovery and probing in virtual time: the ports are listed, then probed one per
// tick, 2000 ms apart, until the device's identity reply has been seen; each pass ends
// found, exhausted, or stalled on a port that fails.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/PortError.h"
#include "platform/Texts.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingWindow.h"

namespace quillon::test {
namespace {

using namespace std::string_literals;

const std::string kIdentityReply = "<12345678\r";  // shows the version " V4567"

class Probing : public ::testing::Test {
protected:
    FakePlatform platform;
    TForm1 form{platform};
    RecordingWindow window{form, platform.Clock};

    // A listed port where nothing answers.
    FakeDevice& AddSilentPort(const std::string& name)
    {
        platform.PortList.push_back(name);
        return platform.Ports.Add(name);
    }

    // A listed port with the device's boot software, answering the probe after a delay.
    FakeDevice& AddDevicePort(const std::string& name, VirtualClock::Ms delay = 100)
    {
        FakeDevice& device = AddSilentPort(name);
        device.OnWrite = [delay](FakeDevice& self, const std::string& bytes) {
            if (bytes == "X11Y") self.Send(kIdentityReply, delay);
        };
        return device;
    }

    // Detection and Connect, as the sequencer clicks them.
    void DetectAndConnect()
    {
        form.Button2Click();
        form.Button3Click();
    }

    // Status texts with the moment each appeared, "1000 Trying : COM1".
    std::vector<std::string> StatusTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : window.Log()) {
            const auto at = line.find(" StatusBar1.Text=");
            if (at != std::string::npos) texts.push_back(line.substr(0, at) + " " + line.substr(at + 17));
        }
        return texts;
    }
};

TEST_F(Probing, OnePortThatAnswersIsReportedOnTheTickAfterItsIdentity)
{
    FakeDevice& device = AddDevicePort("COM1");
    DetectAndConnect();
    platform.Clock.AdvanceTo(3000);

    EXPECT_EQ(StatusTexts(),
              (std::vector<std::string>{"0 COM port detected", "1000 Trying : COM1", "3000 COM1: Active"}));
    EXPECT_EQ(device.Writes, (std::vector<std::string>{"X11Y"}));
    EXPECT_EQ(window.FirstTime("Label15.Text= V4567"), 1100u);
    EXPECT_TRUE(device.IsOpen()) << "the answering port stays open for the transfer";
    EXPECT_EQ(form.State.PendingStep, StepPrepare);
    EXPECT_TRUE(form.Timer1->Enabled());
    EXPECT_FALSE(form.Timer2->Enabled());
    EXPECT_EQ(form.Timer2->Interval(), 1000u);
    EXPECT_FALSE(form.State.ProbeArmed);
    EXPECT_EQ(form.State.PortIndex, 1u);
}

TEST_F(Probing, ThreePortsAreTriedInTurnUntilTheLastAnswers)
{
    FakeDevice& first = AddSilentPort("COM1");
    FakeDevice& second = AddSilentPort("COM2");
    FakeDevice& third = AddDevicePort("COM3", 1500);
    DetectAndConnect();
    platform.Clock.AdvanceTo(7000);

    EXPECT_EQ(StatusTexts(),
              (std::vector<std::string>{"0 COM port detected", "1000 Trying : COM1", "3000 Trying : COM2",
                                        "5000 Trying : COM3", "7000 COM3: Active"}));
    for (FakeDevice* probed : {&first, &second, &third}) EXPECT_EQ(probed->Written(), "X11Y");
    EXPECT_FALSE(first.IsOpen());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(third.IsOpen());
    EXPECT_EQ(form.State.PendingStep, StepPrepare);
    EXPECT_TRUE(form.Timer1->Enabled());
}

// A port that echoes what it is sent leaves four characters collected; they belong to
// that port and must not spoil the identity reply of the next one.
TEST_F(Probing, AnEchoOnOnePortDoesNotHideTheDeviceOnTheNext)
{
    FakeDevice& echo = AddSilentPort("COM1");
    echo.OnWrite = [](FakeDevice& self, const std::string& bytes) { self.Send(bytes, 5); };
    AddDevicePort("COM2");
    DetectAndConnect();
    platform.Clock.AdvanceTo(5000);

    EXPECT_EQ(StatusTexts().back(), "5000 COM2: Active");
    EXPECT_EQ(form.Label5.Text(), "Received: <12345678");
}

TEST_F(Probing, MoreThanTenPortsAreAllProbedInListedOrder)
{
    for (int i = 1; i <= 12; ++i) AddSilentPort("COM" + std::to_string(i));
    platform.Ports.Find("COM9")->OnWrite = [](FakeDevice& self, const std::string&) { self.Send(kIdentityReply, 10); };
    DetectAndConnect();
    ASSERT_EQ(form.State.PortCount, 12u);
    platform.Clock.AdvanceTo(1000 + 9 * 2000);

    std::vector<std::string> expected{"0 COM port detected"};
    // As listed: the platform gives the probing order, the logic keeps it.
    const char* order[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};
    VirtualClock::Ms at = 1000;
    for (const char* name : order) {
        expected.push_back(std::to_string(at) + " Trying : " + name);
        at += 2000;
    }
    expected.push_back(std::to_string(at) + " COM9: Active");
    EXPECT_EQ(StatusTexts(), expected);
}

// With n silent ports the pass gives up 2000 × n ms after the first probe.
class NoAnswer : public Probing, public ::testing::WithParamInterface<int> {};

TEST_P(NoAnswer, GivesUpTwoSecondsPerPortAfterTheFirstProbe)
{
    const int ports = GetParam();
    std::vector<FakeDevice*> devices;
    for (int i = 1; i <= ports; ++i) devices.push_back(&AddSilentPort("COM" + std::to_string(i)));
    form.State.TransferActive = true;
    DetectAndConnect();
    const VirtualClock::Ms firstProbe = 1000;
    const VirtualClock::Ms end = firstProbe + 2000 * static_cast<VirtualClock::Ms>(ports);
    platform.Clock.AdvanceTo(end + 10000);

    EXPECT_EQ(window.FirstTime("StatusBar1.Text=No Response from COMPORT"), end);
    EXPECT_EQ(StatusTexts().size(), static_cast<std::size_t>(ports) + 2) << "each port is tried once, then nothing";
    for (FakeDevice* device : devices) {
        EXPECT_EQ(device->Written(), "X11Y");
        EXPECT_FALSE(device->IsOpen());
    }
    EXPECT_FALSE(form.ComPort1->Connected());
    EXPECT_EQ(form.State.PortIndex, 0u);
    EXPECT_FALSE(form.State.ProbeArmed);
    EXPECT_FALSE(form.State.TransferActive);
    EXPECT_FALSE(form.Timer2->Enabled());
    EXPECT_FALSE(form.TxLed.Visible()) << "the search has ended: the lamp is dark";

    // The next pass starts from the first port, one 2000 ms interval after Connect.
    const VirtualClock::Ms connect = platform.Clock.Now();
    form.Button3Click();
    platform.Clock.AdvanceTo(connect + 2000);
    EXPECT_EQ(window.FirstTime("StatusBar1.Text=Trying : COM1", connect), connect + 2000);
}

INSTANTIATE_TEST_SUITE_P(Ports, NoAnswer, ::testing::Values(1, 3, 12));

TEST_F(Probing, AReadyFlagLeftFromBeforeCountsAsAnAnswerWithoutAnyProbe)
{
    FakeDevice& device = AddDevicePort("COM5");
    form.State.DeviceReady = true;
    DetectAndConnect();
    platform.Clock.AdvanceTo(1000);

    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"0 COM port detected", "1000 COM1: Active"}));
    EXPECT_EQ(device.OpenCount(), 0);
    EXPECT_EQ(form.State.PendingStep, StepPrepare);
    EXPECT_EQ(form.State.PortIndex, 0u);
}

// A step of the probe that fails ends the tick: ProbeArmed is already clear and the port
// index not advanced, so the pass stalls; no further port is tried and no give-up shown.
// The run has ended with the failure: the lamp is dark.
struct StallCase {
    const char* name;
    std::vector<std::string> statusTexts;
    const char* error;        // start of the error box's text
    std::uint32_t portIndex;  // where the pass stalled
    bool portOpen;
};

void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

const StallCase kStallCases[] = {
    {"OpenRefusedWithNoPortOpen",
     {"0 COM port detected", "1000 Trying : COM2"},
     "Unable to open com port (win error code: ",
     0,
     false},
    // Naming the refused port closes the previous one and fails before the status changes.
    {"OpenRefusedAfterAnEarlierPort",
     {"0 COM port detected", "1000 Trying : COM1"},
     "Unable to open com port (win error code: ",
     1,
     false},
    {"ProbeCannotBeWritten",
     {"0 COM port detected", "1000 Trying : COM2"},
     "WriteFile function failed (win error code: ",
     0,
     true},
};

class Stall : public Probing, public ::testing::WithParamInterface<StallCase> {};

TEST_P(Stall, FailingStepStallsThePassUntilANewConnect)
{
    const StallCase& c = GetParam();
    const bool earlierPort = c.portIndex == 1;
    if (earlierPort) AddSilentPort("COM1");
    FakeDevice& failing = AddDevicePort("COM2");
    FakeDevice& after = AddDevicePort("COM3");
    if (c.portOpen)
        failing.FailWrites = true;
    else
        failing.RefuseOpen = true;
    DetectAndConnect();
    platform.Clock.AdvanceTo(30000);

    EXPECT_EQ(StatusTexts(), c.statusTexts);
    ASSERT_EQ(platform.Exceptions.size(), 1u);
    EXPECT_EQ(platform.Exceptions[0].rfind(c.error, 0), 0u) << platform.Exceptions[0];
    EXPECT_EQ(form.State.PortIndex, c.portIndex);
    EXPECT_FALSE(form.State.ProbeArmed);
    EXPECT_TRUE(form.Timer2->Enabled()) << "the probe timer goes on firing, idle";
    EXPECT_EQ(form.ComPort1->Connected(), c.portOpen);
    EXPECT_FALSE(form.TxLed.Visible());
    EXPECT_TRUE(form.TxLedOff.Visible());
    EXPECT_EQ(after.OpenCount(), 0) << "no port after the failing one is tried";

    // A new Connect starts again with the same port.
    const std::size_t opensBefore = static_cast<std::size_t>(failing.OpenCount());
    form.Button3Click();
    platform.Clock.AdvanceBy(2000);
    EXPECT_EQ(platform.Exceptions.size(), 2u);
    EXPECT_EQ(after.OpenCount(), 0);
    if (c.portOpen) {
        EXPECT_EQ(static_cast<std::size_t>(failing.OpenCount()), opensBefore) << "still open, not reopened";
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, Stall, ::testing::ValuesIn(kStallCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Probing, DetectionListsPlainNamesInListedOrderAndSchedulesConnect)
{
    platform.PortList = {"COM2", "COM10\0"s};
    form.Button2Click();

    const std::vector<std::string> names{"COM2", "COM10"};
    EXPECT_EQ(form.ListBox1.Items(), names);
    EXPECT_EQ(form.State.PortNames, names);
    EXPECT_EQ(form.State.PortCount, 2u);
    EXPECT_EQ(form.StatusBar1.Text(), text::kComPortDetected);
    EXPECT_EQ(form.State.PendingStep, StepConnect);
    EXPECT_TRUE(form.Timer1->Enabled());
}

TEST_F(Probing, DetectionWithoutPortsShowsTheErrorPictureAndSchedulesNothing)
{
    platform.PortList = {"COM1"};
    form.Button2Click();
    form.Timer1->SetEnabled(false);
    form.State.PendingStep = StepNone;
    platform.PortList.clear();
    form.Button2Click();

    EXPECT_EQ(form.StatusBar1.Text(), text::kNoComportFound);
    EXPECT_TRUE(form.Red.Visible());
    EXPECT_FALSE(form.Button4.Visible());
    EXPECT_EQ(form.State.PortCount, 0u);
    EXPECT_EQ(form.ListBox1.Items(), std::vector<std::string>{"COM1"}) << "the earlier list stays";
    EXPECT_EQ(form.State.PendingStep, StepNone);
    EXPECT_FALSE(form.Timer1->Enabled());
}

TEST_F(Probing, AnUnreadablePortListChangesNothingAndIsShown)
{
    platform.PortList = {"COM1"};
    form.Button2Click();
    form.Timer1->SetEnabled(false);
    form.State.PendingStep = StepNone;
    platform.PortListFails = true;
    form.Dispatch(&TForm1::Button2Click);

    ASSERT_EQ(platform.Exceptions.size(), 1u);
    EXPECT_EQ(platform.Exceptions[0].rfind("Registry error (win error code: ", 0), 0u);
    EXPECT_EQ(form.State.PortCount, 1u);
    EXPECT_EQ(form.State.PortNames, std::vector<std::string>{"COM1"});
    EXPECT_EQ(form.State.PendingStep, StepNone);
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_EQ(form.StatusBar1.Text(), text::kComPortDetected);
}

}  // namespace
}  // namespace quillon::test
