// Port discovery and probing in virtual time: the ports are listed, then probed one per
// tick, 2000 ms apart, until the device's identity reply has been seen; each pass ends
// found or exhausted, a port that fails being shown and passed over.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/TForm1.h"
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

// A port that answers with the start of a line and no carriage return (a device that
// went quiet mid-answer, noise) leaves those characters collected; they belong to that
// opening of that port, and the next port's identity line stands on its own.
TEST_F(Probing, AnUnfinishedLineOnOnePortDoesNotSpoilTheIdentityOnTheNext)
{
    FakeDevice& cut = AddSilentPort("COM1");
    cut.OnWrite = [](FakeDevice& self, const std::string&) { self.Send("<QBL", 5); };
    AddDevicePort("COM2");
    DetectAndConnect();
    platform.Clock.AdvanceTo(5000);

    ASSERT_EQ(form.State.PortIndex, 2u) << "COM1's characters were read while it was probed";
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
    EXPECT_FALSE(form.Timer2->Enabled());
    EXPECT_TRUE(form.TxLed.Visible() && !form.TxLedOff.Visible()) << "the lamp stays lit from the last probe";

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

// A port that cannot be opened, or on which the probe cannot be written, is shown once in
// the error box, and the next tick goes on with the next port, 2 s later as after any
// probe: the ports after it are still probed, and the device behind them is found.
struct FailingPortCase {
    const char* name;
    bool earlierPort;  // a silent port is probed before the failing one
    bool writeFails;   // the port opens, but the probe cannot be written
    std::vector<std::string> statusTexts;
    const char* error;  // start of the error box's text
};

void PrintTo(const FailingPortCase& c, std::ostream* os)
{
    *os << c.name;
}

const FailingPortCase kFailingPortCases[] = {
    {"OpenRefusedWithNoPortOpen",
     false,
     false,
     {"0 COM port detected", "1000 Trying : COM2", "3000 Trying : COM3", "5000 COM3: Active"},
     "Unable to open com port (win error code: "},
    // Naming the refused port closes the previous one and fails before the status changes.
    {"OpenRefusedAfterAnEarlierPort",
     true,
     false,
     {"0 COM port detected", "1000 Trying : COM1", "5000 Trying : COM3", "7000 COM3: Active"},
     "Unable to open com port (win error code: "},
    {"ProbeCannotBeWritten",
     false,
     true,
     {"0 COM port detected", "1000 Trying : COM2", "3000 Trying : COM3", "5000 COM3: Active"},
     "WriteFile function failed (win error code: "},
};

class FailingPort : public Probing, public ::testing::WithParamInterface<FailingPortCase> {};

TEST_P(FailingPort, IsShownOnceAndTheSearchGoesOnWithTheNextPort)
{
    const FailingPortCase& c = GetParam();
    if (c.earlierPort) AddSilentPort("COM1");
    FakeDevice& failing = AddDevicePort("COM2");
    FakeDevice& after = AddDevicePort("COM3");
    if (c.writeFails)
        failing.FailWrites = true;
    else
        failing.RefuseOpen = true;
    DetectAndConnect();
    // Until the device has been found: the upgrade would go on from there.
    platform.Clock.AdvanceTo(std::stoll(c.statusTexts.back()));

    EXPECT_EQ(StatusTexts(), c.statusTexts);
    ASSERT_EQ(platform.Exceptions.size(), 1u);
    EXPECT_EQ(platform.Exceptions[0].rfind(c.error, 0), 0u) << platform.Exceptions[0];
    EXPECT_EQ(after.Written(), "X11Y");
    EXPECT_EQ(form.State.PendingStep, StepPrepare);
    EXPECT_EQ(form.State.Ending, RunEnding::None) << "the failure of one port does not end the search";
    ASSERT_TRUE(form.State.Failure);
    EXPECT_EQ(form.State.Failure->Port, "COM2");
}

INSTANTIATE_TEST_SUITE_P(Failures, FailingPort, ::testing::ValuesIn(kFailingPortCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Every port has the same slot of 2000 ms, whether it opens, cannot be opened or cannot
// be written: the probes go out on one steady beat, the first one tick after Connect, and
// so do the pass's end and the found device's report.
TEST_F(Probing, EveryPortHasTheSameSlotWhateverBecomesOfItsProbe)
{
    const struct {
        const char* what;
        std::vector<const char*> faults;  // per port: "" silent, "open" refused, "write" failing
        bool deviceLast;                  // a port that answers follows them
    } cases[] = {
        {"a refused port first", {"open", "", ""}, true},
        {"refused and unwritable ports between silent ones", {"", "open", "write", ""}, true},
        {"every port refused, the last one too", {"open", "open"}, false},
        {"an unwritable port last", {"", "write"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform machine;
        TForm1 probing(machine);
        std::vector<std::string> ports;
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            const std::string name = "COM" + std::to_string(i + 1);
            FakeDevice& device = machine.Ports.Add(name);
            device.RefuseOpen = std::string(c.faults[i]) == "open";
            device.FailWrites = std::string(c.faults[i]) == "write";
            ports.push_back(name);
        }
        if (c.deviceLast) {
            const std::string name = "COM" + std::to_string(ports.size() + 1);
            machine.Ports.Add(name).OnWrite = [](FakeDevice& self, const std::string& bytes) {
                if (bytes == "X11Y") self.Send(kIdentityReply, 100);
            };
            ports.push_back(name);
        }
        machine.PortList = ports;
        std::vector<std::string> moments;
        probing.Events.PortTried = [&](const std::string& port) {
            moments.push_back(std::to_string(machine.Clock.Now()) + " " + port);
        };
        probing.StatusBar1.Changed = [&](const Element&, Property) {
            const std::string& status = probing.StatusBar1.Text();
            if (status == text::kNoResponse || status.ends_with(text::kActive))
                moments.push_back(std::to_string(machine.Clock.Now()) + " " + status);
        };
        probing.Button2Click();
        probing.Button3Click();
        machine.Clock.AdvanceTo(60000);

        std::vector<std::string> expected;
        VirtualClock::Ms at = 1000;
        for (const std::string& port : ports) {
            expected.push_back(std::to_string(at) + " " + port);
            at += 2000;
        }
        expected.push_back(std::to_string(at) + " " +
                           (c.deviceLast ? ports.back() + std::string(text::kActive) : std::string(text::kNoResponse)));
        EXPECT_EQ(moments, expected);
    }
}

// A pass ends as it always does, with "No Response from COMPORT": as "no device answered"
// when a port was probed, as "no port could be probed" when none could.
TEST_F(Probing, APassOfFailingPortsEndsWithNoResponseAsPortsUnavailable)
{
    AddSilentPort("COM1").RefuseOpen = true;
    AddSilentPort("COM2").RefuseOpen = true;
    DetectAndConnect();
    platform.Clock.AdvanceTo(30000);
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"0 COM port detected", "1000 Trying : COM1",
                                                       "3000 Trying : COM2", "5000 No Response from COMPORT"}));
    EXPECT_EQ(platform.Exceptions.size(), 2u) << "each port once";
    EXPECT_EQ(form.State.Ending, RunEnding::PortUnavailable);
    EXPECT_FALSE(form.Timer2->Enabled());

    // One port probed besides: nothing answered it.
    FakePlatform other;
    other.PortList = {"COM1", "COM2"};
    other.Ports.Add("COM1").RefuseOpen = true;
    other.Ports.Add("COM2");
    TForm1 second(other);
    second.Button2Click();
    second.Button3Click();
    other.Clock.AdvanceTo(30000);
    EXPECT_EQ(second.StatusBar1.Text(), "No Response from COMPORT");
    EXPECT_EQ(second.State.Ending, RunEnding::NoAnswer);
}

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
