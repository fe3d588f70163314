// quillon-flash's runs in-process, on the fake platform and a virtual clock: what it
// prints, how each run ends and with which status, and its time-out for the device's reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "flash/ConsoleReport.h"
#include "flash/FlashSession.h"
#include "flash/RunRecord.h"
#include "image/HexWriter.h"
#include "link/Protocol.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

// 1000 bytes: four pages, the last one partly filled.
const std::vector<std::uint8_t> kFirmware(1000, 0x42);
const std::string kImage = FormatIntelHex(0, kFirmware);

// One port of the fake machine as a gang's run sees it: its port list is that port alone;
// everything else is the shared machine's, on the one virtual clock.
struct OnePortPlatform : Platform {
    FakePlatform& machine;
    std::string port;
    OnePortPlatform(FakePlatform& shared, std::string name) : machine(shared), port(std::move(name)) {}
    std::unique_ptr<Timer> NewTimer() override { return machine.NewTimer(); }
    std::unique_ptr<SerialPort> NewSerialPort() override { return machine.NewSerialPort(); }
    std::vector<std::string> EnumComPorts() override { return {port}; }
    void ShowException(const std::string& message) override { machine.ShowException(message); }
    void ShowMessage(const std::string& message) override { machine.ShowMessage(message); }
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog& dialog) override
    {
        return machine.ExecuteOpenDialog(dialog);
    }
};

// One quillon-flash command against boot loaders on fake ports, on a virtual clock.
struct Console {
    FakePlatform machine;
    std::map<std::string, std::unique_ptr<FakeBootLoader>> bootLoaders;
    TempFolder files;
    std::ostringstream out;
    std::ostringstream err;
    std::vector<int> statuses;  // every call of the finish callback
    VirtualClock::Ms endedAt = 0;
    ReportStyle style;
    RunSettings settings;
    ConsoleReport::JsonRecord json;  // with style.Json: the text printed for each run
    std::vector<std::unique_ptr<OnePortPlatform>> gangPorts;

    Console()
    {
        settings.File = files.Write("firmware.hex", kImage);
        settings.Pages = 4;
        settings.DataBytes = kFirmware.size();
        AddDevice("/dev/ttyUSB0");
    }

    FakeBootLoader& AddDevice(const std::string& port)
    {
        machine.PortList.push_back(port);
        auto& bootLoader = bootLoaders[port];
        bootLoader = std::make_unique<FakeBootLoader>(machine.Ports.Add(port));
        return *bootLoader;
    }
    FakeBootLoader& Device(const std::string& port = "/dev/ttyUSB0") { return *bootLoaders.at(port); }
    // One platform per port, in this order, as --gang makes them.
    std::vector<Platform*> Gang(const std::vector<std::string>& ports)
    {
        std::vector<Platform*> platforms;
        for (const std::string& port : ports) {
            gangPorts.push_back(std::make_unique<OnePortPlatform>(machine, port));
            platforms.push_back(gangPorts.back().get());
        }
        return platforms;
    }
    double Seconds() const { return static_cast<double>(machine.Clock.Now()) / 1000.0; }

    bool repeat = false;
    std::optional<VirtualClock::Ms> interruptAt;  // SIGINT at this moment

    // Runs the command until it has finished (or a virtual minute has passed), then a
    // little longer, as the real program would not: nothing may be printed after the end.
    int Run(const std::vector<Platform*>& machines = {})
    {
        ConsoleReport report(
            out, err, style, [this] { return Seconds(); }, json);
        FlashSession session(
            machines.empty() ? std::vector<Platform*>{&machine} : machines, settings, report,
            [this] { return Seconds(); },
            [this](int status) {
                statuses.push_back(status);
                endedAt = machine.Clock.Now();
            },
            repeat);
        if (interruptAt) machine.Clock.Schedule(*interruptAt, [&] { session.Interrupt(); });
        session.Start();
        machine.Clock.RunUntil([&] { return session.Finished(); }, 60000);
        const std::string printed = out.str();
        machine.Clock.AdvanceBy(1000);
        EXPECT_EQ(out.str(), printed) << "printed after the end";
        EXPECT_EQ(statuses.size(), 1u);
        return statuses.empty() ? -1 : statuses.front();
    }

    std::string LastLine(const std::ostringstream& stream) const
    {
        std::istringstream lines(stream.str());
        std::string line;
        std::string last;
        while (std::getline(lines, line)) last = line;
        return last;
    }
};

TEST(UpgradeRun, ASuccessfulUpgradePrintsEachStatusAndEveryTenthThenDone)
{
    Console console;
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.out.str(),
              "COM port detected\nTrying : /dev/ttyUSB0\nBoot SW: V1.07\n/dev/ttyUSB0: Active\n"
              "Sent 20 %: 1 of 4 pages\nSent 50 %: 2 of 4 pages\nSent 70 %: 3 of 4 pages\nSent 100 %: 4 of 4 pages\n"
              "Program Complete\nDONE\n");
    EXPECT_EQ(console.err.str(), "");
}

TEST(UpgradeRun, QuietPrintsTheOutcomeOnlyAndVerboseWhatTheWindowKeepsOutOfSight)
{
    Console quiet;
    quiet.style.Quiet = true;
    EXPECT_EQ(quiet.Run(), kExitDone);
    EXPECT_EQ(quiet.out.str(), "DONE\n");

    Console verbose;
    verbose.style.Verbose = true;
    verbose.Device().ReplyToPage[2] = "?";  // not understood: page 2 goes again
    EXPECT_EQ(verbose.Run(), kExitDone);
    const std::string out = verbose.out.str();
    for (const char* line : {"\nReceived: <QBL1.07>\n", "\nProgramming flash\n",
                             "\npage 2 of 4 (page address 0001) sent again: the device answered \"?\", a reply it "
                             "does not take for the page\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
}

// --timeout is the logic's page time-out: the run ends with the window's status text,
// then the reason naming the page and what the device said.
TEST(UpgradeRun, ADeviceThatDoesNotTakeAPageEndsTheRunAfterTheTimeOut)
{
    const struct {
        const char* what;
        std::function<void(FakeBootLoader&)> fault;
        std::string status;
        std::string says;
    } cases[] = {
        {"error reply", [](FakeBootLoader& b) { b.ReplyToPage[3] = ":"; }, "Page 3 of 4 refused by the device",
         "the device answered \":\", an error reply"},
        {"silence", [](FakeBootLoader& b) { b.MuteAfterPages = 2; }, "No answer to page 3 of 4",
         "the device said nothing"},
        {"replies never understood",
         [](FakeBootLoader& b) {
             b.ReplyToPage[1] = b.ReplyToPage[2] = ".";
             b.PageReply = "?";  // page 3 goes again and again
         },
         "Unknown reply to page 3 of 4", "the device answered \"?\", a reply it does not take for the page"},
        {"a reply of the wrong length", [](FakeBootLoader& b) { b.ReplyToPage[3] = "N?"; },
         "Unknown reply to page 3 of 4", "the device answered \"N?\", a reply it does not take for the page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        console.settings.TimeoutMs = 2500;
        c.fault(console.Device());
        EXPECT_EQ(console.Run(), kExitDeviceRefused);
        EXPECT_EQ(console.err.str(),
                  "quillon-flash: page 3 of 4 (page address 0002) was not taken within 2.5 s: " + c.says + "\n");
        EXPECT_TRUE(console.out.str().ends_with("\n" + c.status + "\nERROR\n")) << console.out.str();
        // The time-out runs from the moment page 3 first went out.
        const auto& times = console.Device().MessageTimes;
        const std::size_t third = 2 /* probe, prepare */ + 2;
        ASSERT_GT(times.size(), third);
        EXPECT_EQ(console.endedAt, times.at(third) + 2500);
    }
}

TEST(UpgradeRun, EveryOtherWayARunEndsHasItsStatusAndReason)
{
    const struct {
        const char* what;
        std::function<void(Console&)> setUp;
        int status;
        std::string reason;  // on stderr
    } cases[] = {
        {"no port", [](Console& c) { c.machine.PortList.clear(); }, kExitNoPort, "no serial port found"},
        {"silent device", [](Console& c) { c.Device().AnswerProbe = false; }, kExitNoDevice,
         "no device answered the probe on /dev/ttyUSB0"},
        {"port refused", [](Console& c) { c.machine.Ports.Find("/dev/ttyUSB0")->RefuseOpen = true; }, kExitNoPort,
         "Unable to open com port (win error code: 16) Device or resource busy"},
        {"file gone after the check", [](Console& c) { std::filesystem::remove(c.settings.File); }, kExitFileError,
         "No file of this name"},
        {"device gone",
         [](Console& c) {
             // Unplugged while the first page waits for its reply.
             FakeDevice& device = *c.machine.Ports.Find("/dev/ttyUSB0");
             device.OnWrite = [answer = device.OnWrite](FakeDevice& d, const std::string& bytes) {
                 answer(d, bytes);
                 if (bytes.size() == kPageTextSize) d.Clock().ScheduleIn(5, [&d] { d.Unplug(); });
             };
         },
         kExitPortFailed, "ReadFile function failed (win error code: 5) Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        c.setUp(console);
        EXPECT_EQ(console.Run(), c.status);
        EXPECT_EQ(console.err.str(), "quillon-flash: " + c.reason + "\n");
        EXPECT_EQ(console.LastLine(console.out), "ERROR");
        EXPECT_EQ(console.out.str().find("DONE"), std::string::npos);
    }
}

// Three devices at once, the second of which refuses a page: the two others succeed, a
// line for each port as it ends, and the status is the failure's.
TEST(UpgradeRun, AGangUpgradesEveryPortAtOnceAndEndsWithTheFirstFailure)
{
    Console console;
    console.style.Gang = true;
    console.settings.TimeoutMs = 3000;
    console.AddDevice("/dev/ttyUSB1").ReplyToPage[2] = ":";
    console.AddDevice("/dev/ttyUSB2").ReplyToPage[4] = "N";
    EXPECT_EQ(console.Run(console.Gang({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"})), kExitDeviceRefused);
    EXPECT_EQ(console.out.str(),
              "/dev/ttyUSB0: DONE, 4 pages in 0:06\n/dev/ttyUSB2: DONE, 4 pages in 0:06, 1 page NOT programmed\n"
              "/dev/ttyUSB1: ERROR 6, page 2 of 4 (page address 0001) was not taken within 3 s: the device answered "
              "\":\", an error reply\n");
    EXPECT_EQ(console.err.str(), "");
    // On a terminal the runs share one line, in port order.
    Console terminal;
    terminal.style.Gang = terminal.style.Terminal = true;
    terminal.style.Columns = 200;
    terminal.AddDevice("/dev/ttyUSB1");
    EXPECT_EQ(terminal.Run(terminal.Gang({"/dev/ttyUSB1", "/dev/ttyUSB0"})), kExitDone);
    EXPECT_NE(terminal.out.str().find("\r\x1b[K/dev/ttyUSB1 searching  /dev/ttyUSB0 searching"), std::string::npos)
        << terminal.out.str();
    EXPECT_NE(terminal.out.str().find("\r\x1b[K/dev/ttyUSB1 found  /dev/ttyUSB0 found"), std::string::npos)
        << terminal.out.str();
    EXPECT_EQ(terminal.out.str().find("COM1"), std::string::npos) << terminal.out.str();

    // Each device was probed on its own port only, and the two good ones got every page.
    for (const auto& [port, device] : console.bootLoaders) {
        EXPECT_EQ(device->Messages.front(), "X11Y") << port;
        EXPECT_EQ(std::count(device->Messages.begin(), device->Messages.end(), "X11Y"), 1) << port;
        EXPECT_EQ(device->Pages().size(), port == "/dev/ttyUSB1" ? 2u : 4u) << port;
    }
}

// Two failures: the first port's refused page ends the run at its time-out, after the
// second port's silent device; the status is still the first port's.
TEST(UpgradeRun, AGangsStatusIsTheFirstFailureInPortOrderNotTheFirstToEnd)
{
    Console console;
    console.style.Gang = true;
    console.settings.TimeoutMs = 3000;
    console.Device().ReplyToPage[2] = ":";
    console.AddDevice("/dev/ttyUSB1").AnswerProbe = false;
    EXPECT_EQ(console.Run(console.Gang({"/dev/ttyUSB0", "/dev/ttyUSB1"})), kExitDeviceRefused);
    EXPECT_EQ(console.out.str().rfind("/dev/ttyUSB1: ERROR 5, ", 0), 0u) << console.out.str();
}

// The record a production line keeps (--json): the port's stable name as the machine
// knows it, and the firmware bytes the device got: the image's 1000, not four whole pages.
TEST(UpgradeRun, TheRecordHoldsThePortsStableNameAndTheBytesOfTheImage)
{
    Console console;
    console.style.Json = true;
    console.json = [&](const UpgradeRun& run) {
        const RunRecord record = RecordOf(run.Result(), console.settings.File, "", "/dev/serial/by-id/usb-A2-port0");
        return record.PortById + " " + std::to_string(record.Figures.BytesSent) + " of " +
               std::to_string(record.Figures.Bytes);
    };
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.out.str(), "/dev/serial/by-id/usb-A2-port0 1000 of 1000\n");
}

// --wait: the command starts before the device is there; each pass's texts are told once.
TEST(UpgradeRun, WaitingSearchesPassAfterPassUntilADeviceAnswers)
{
    Console console;
    console.settings.WaitSeconds = 30;
    console.machine.PortList.clear();  // the adapter is plugged in at 6 s, the device answers from 12 s
    console.machine.Clock.Schedule(6000, [&] { console.machine.PortList = {"/dev/ttyUSB0"}; });
    console.Device().AnswerProbe = false;
    console.machine.Clock.Schedule(12000, [&] { console.Device().AnswerProbe = true; });
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.out.str().substr(0, console.out.str().find("Boot SW")),
              "No Comport found\nNo device yet: searching until one answers, for up to 30 s\nCOM port detected\n"
              "Trying : /dev/ttyUSB0\nNo Response from COMPORT\n");
    EXPECT_TRUE(console.out.str().ends_with("Program Complete\nDONE\n")) << console.out.str();

    // When the wait passes, the last pass's reason stands.
    Console silent;
    silent.settings.WaitSeconds = 9;
    silent.Device().AnswerProbe = false;
    EXPECT_EQ(silent.Run(), kExitNoDevice);
    // Passes end at 4 s and 10 s (the second waits 500 ms, then as the window's second pass).
    EXPECT_EQ(silent.err.str(), "quillon-flash: no device answered the probe on /dev/ttyUSB0 in 2 passes\n");
    EXPECT_EQ(silent.Device().Messages, std::vector<std::string>(2, "X11Y"));
}

// --repeat: device after device, each on a fresh instance of the logic, until interrupted.
TEST(UpgradeRun, AStationUpgradesDeviceAfterDeviceAndSumsUpWhenInterrupted)
{
    Console console;
    console.repeat = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    console.settings.TimeoutMs = 2000;
    console.style.Quiet = true;
    // The first device leaves when it has its image; the second comes later, refuses page 2
    // and is taken away a while after.
    auto leaveAfter = [](FakeDevice& device, std::string what, VirtualClock::Ms delay) {
        device.OnWrite = [answer = device.OnWrite, what, delay](FakeDevice& d, const std::string& bytes) {
            answer(d, bytes);
            if (bytes.starts_with(what)) d.Clock().ScheduleIn(delay, [&d] { d.Unplug(); });
        };
    };
    leaveAfter(*console.machine.Ports.Find("/dev/ttyUSB0"), "X99Y", 1);
    console.AddDevice("/dev/ttyUSB1").ReplyToPage[2] = ":";
    leaveAfter(*console.machine.Ports.Find("/dev/ttyUSB1"), "0001", 2500);  // page 2's address
    console.machine.PortList = {"/dev/ttyUSB0"};
    console.machine.Clock.Schedule(15000, [&] { console.machine.PortList = {"/dev/ttyUSB1"}; });
    console.interruptAt = 40000;  // a third device is being searched for
    EXPECT_EQ(console.Run(), kExitFailed);
    EXPECT_EQ(console.out.str(), "DONE\nERROR\n1 device done, 1 failed\n");
    // Quiet keeps back everything but the outcomes and the reason for a failure.
    EXPECT_EQ(console.err.str(),
              "quillon-flash: page 2 of 4 (page address 0001) was not taken within 2 s: the device answered \":\", "
              "an error reply\n");
    EXPECT_EQ(console.Device("/dev/ttyUSB0").Pages().size(), 4u);
    EXPECT_EQ(console.Device("/dev/ttyUSB1").Pages().size(), 2u);

    // Good devices only: nothing failed, status 0.
    Console good;
    good.repeat = true;
    good.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    good.style.Quiet = true;
    leaveAfter(*good.machine.Ports.Find("/dev/ttyUSB0"), "X99Y", 1);
    good.interruptAt = 20000;
    EXPECT_EQ(good.Run(), kExitDone);
    EXPECT_EQ(good.out.str(), "DONE\n1 device done, 0 failed\n");
}

// A device may answer "N" (NOT programmed) for a page: the upgrade goes on, the result
// line counts such pages and --verbose names each.
TEST(UpgradeRun, PagesNotProgrammedAreCountedOnTheResultLineAndNamedWhenVerbose)
{
    Console console;
    console.style.Verbose = true;
    console.Device().ReplyToPage[2] = console.Device().ReplyToPage[3] = "N";
    EXPECT_EQ(console.Run(), kExitDone);
    const std::string out = console.out.str();
    for (const char* line : {"\npage 2 of 4 (page address 0001): the device answered \"N\", NOT programmed\n",
                             "\npage 3 of 4 (page address 0002): the device answered \"N\", NOT programmed\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    EXPECT_TRUE(out.ends_with("Program Complete\nDONE, 2 pages NOT programmed\n")) << out;
}

TEST(UpgradeRun, AnInterruptedUpgradeEndsWithItsRecordAndStatus130)
{
    Console console;
    console.interruptAt = 5030;  // during the transfer
    EXPECT_EQ(console.Run(), kExitInterrupted);
    EXPECT_EQ(console.err.str(), "quillon-flash: interrupted\n");
    EXPECT_EQ(console.LastLine(console.out), "ERROR");
}

TEST(UpgradeRun, OnATerminalTheProgressIsOneLineThatRedrawsItself)
{
    Console console;
    console.style.Terminal = true;
    console.style.Columns = 200;
    EXPECT_EQ(console.Run(), kExitDone);
    const std::string out = console.out.str();
    // Passing texts and the figures are drawn over one another; the lasting texts stay.
    EXPECT_NE(out.find("\r\x1b[Ksearching  Trying : /dev/ttyUSB0"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\x1b[Ksending  25 %  1/4 pages  0.2/1.0 KiB"), std::string::npos) << out;
    EXPECT_NE(out.find("Boot SW: V1.07\n/dev/ttyUSB0: Active\n\r\x1b[Kport found  /dev/ttyUSB0: Active"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Sent "), std::string::npos) << out;
    EXPECT_EQ(out.find("\nCOM port detected\n"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\r\x1b[KProgram Complete\nDONE\n")) << out;
}

}  // namespace
}  // namespace quillon::test
