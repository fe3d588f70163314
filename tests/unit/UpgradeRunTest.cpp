// quillon-flash's runs in-process, on the fake platform and a virtual clock: what it
// prints (whole, as golden texts: virtual time makes every figure the same each run), how
// each run ends and with which status and advice, its time-out for the device's reply,
// the search that leaves the system's console alone, the query, and the station.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "flash/ConsoleReport.h"
#include "flash/FlashSession.h"
#include "flash/PortChoice.h"
#include "flash/RunRecord.h"
#include "flash/StationLog.h"
#include "image/HexWriter.h"
#include "link/Protocol.h"
#include "platform/PortListing.h"
#include "platform/SystemConsoles.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/OnePortPlatform.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

// 1000 bytes: four pages, the last one partly filled.
const std::vector<std::uint8_t> kFirmware(1000, 0x42);
const std::string kImage = FormatIntelHex(0, kFirmware);

// The report, keeping each run's result for the test, and telling it when a run ends.
struct KeptReport : ConsoleReport {
    using ConsoleReport::ConsoleReport;
    std::vector<RunResult> results;
    std::function<void()> ended;
    void Ended(const UpgradeRun& run) override
    {
        results.push_back(run.Result());
        if (ended) ended();
        ConsoleReport::Ended(run);
    }
};

// A machine on which this user may open every port and nothing takes adapters away.
MachineFacts PlainFacts()
{
    MachineFacts facts;
    facts.ByIdName = [](const std::string&) { return std::string(); };
    facts.Access = [](const std::string&) {
        PortAccess access;
        access.Exists = true;
        access.MayOpen = true;
        return access;
    };
    facts.Thieves = [] { return PortThieves{}; };
    facts.Identity = [](const std::string& port) { return port; };
    return facts;
}

// One quillon-flash command against boot loaders on fake ports, on a virtual clock.
struct Console {
    FakePlatform machine;
    std::map<std::string, std::unique_ptr<FakeBootLoader>> bootLoaders;
    TempFolder files;
    std::ostringstream out;
    std::ostringstream err;
    std::vector<int> statuses;  // every call of the finish callback
    std::vector<RunResult> results;
    VirtualClock::Ms endedAt = 0;
    ReportStyle style;
    RunSettings settings;
    ConsoleReport::JsonRecord json;  // with style.Json: the text printed for each run
    std::function<void()> runEnded;  // called as each run's result is told
    std::vector<std::unique_ptr<OnePortPlatform>> gangPorts;

    Console()
    {
        settings.File = files.Write("firmware.hex", kImage);
        settings.Advice = [facts = PlainFacts()](const RunResult& result) { return AdviceFor(result, facts); };
        settings.WallClock = [this] { return 1700000000.0 + Seconds(); };
        // The golden texts and times below are the window's road, whose every moment is
        // known; the fast road, the command line's default, has cases of its own.
        settings.Pacing = TForm1::Pacing::Window;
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
    StationKeeping keeping;                       // --log: where records are kept
    FlashSession* running = nullptr;              // the command, while Run runs
    std::optional<VirtualClock::Ms> interruptAt;  // SIGINT at this moment

    // Runs the command until it has finished (or a virtual minute has passed), then a
    // little longer, as the real program would not: nothing may be printed, nor sent to a
    // device, after the end.
    int Run(const std::vector<Platform*>& machines = {})
    {
        KeptReport report(
            out, err, style, [this] { return Seconds(); }, json);
        report.ended = runEnded;
        FlashSession session(
            machines.empty() ? std::vector<Platform*>{&machine} : machines, settings, report,
            [this] { return Seconds(); },
            [this](int status) {
                statuses.push_back(status);
                endedAt = machine.Clock.Now();
            },
            repeat, keeping);
        running = &session;
        if (interruptAt) machine.Clock.Schedule(*interruptAt, [&] { session.Interrupt(); });
        session.Start();
        machine.Clock.RunUntil([&] { return session.Finished(); }, 120000);
        const std::string printed = out.str();
        std::map<std::string, std::size_t> received;
        for (const auto& [port, device] : bootLoaders) received[port] = device->Messages.size();
        machine.Clock.AdvanceBy(5000);
        EXPECT_EQ(out.str(), printed) << "printed after the end";
        for (const auto& [port, device] : bootLoaders)
            EXPECT_EQ(device->Messages.size(), received[port]) << port << " was written to after the end";
        EXPECT_EQ(statuses.size(), 1u);
        results = report.results;
        running = nullptr;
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

// The device gets `what` written (a message's start), and is unplugged `delay` ms later.
void LeaveAfter(FakeDevice& device, std::string what, VirtualClock::Ms delay)
{
    device.OnWrite = [answer = device.OnWrite, what, delay](FakeDevice& d, const std::string& bytes) {
        answer(d, bytes);
        if (bytes.starts_with(what)) d.Clock().ScheduleIn(delay, [&d] { d.Unplug(); });
    };
}

const char* const kSearchAndFind =
    "Searching for the device on /dev/ttyUSB0\nProbing /dev/ttyUSB0\n"
    "Found the device on /dev/ttyUSB0, boot software 1.07\n";
const char* const kFourPages =
    "Sent 20 %: 1 of 4 pages\nSent 50 %: 2 of 4 pages\nSent 70 %: 3 of 4 pages\nSent 100 %: 4 of 4 pages\n";

TEST(UpgradeRun, ASuccessfulUpgradeSaysWhereItSearchedWhatItFoundAndEndsWithAClosingLine)
{
    Console console;
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.out.str(),
              std::string(kSearchAndFind) + kFourPages +
                  "Upgraded /dev/ttyUSB0, boot software 1.07: 4 pages, 1.0 KiB in 0:01 at 1.7 KiB/s\nDONE\n");
    EXPECT_EQ(console.err.str(), "");
}

// The command line runs the fast road unless the window's is chosen: the same words, each
// command and page at the moment its road gives it.
TEST(UpgradeRun, TheRunGoesTheRoadItsSettingsChoose)
{
    const struct {
        TForm1::Pacing pacing;
        unsigned prepareWaitMs;
        VirtualClock::Ms probe, prepare, firstPage;
        const char* closing;
    } cases[] = {
        {TForm1::Pacing::Fast, 500, 0, 20, 520, "1.0 KiB in 0:00 at 12.2 KiB/s"},
        {TForm1::Pacing::Fast, 1000, 0, 20, 1020, "1.0 KiB in 0:00 at 12.2 KiB/s"},
        {TForm1::Pacing::Window, 1000, 2000, 4500, 5000, "1.0 KiB in 0:01 at 1.7 KiB/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pacing == TForm1::Pacing::Fast ? "fast, prepare " + std::to_string(c.prepareWaitMs) : "window");
        Console console;
        console.settings.Pacing = c.pacing;
        console.settings.PrepareWaitMs = c.prepareWaitMs;
        EXPECT_EQ(console.Run(), kExitDone);
        EXPECT_EQ(console.out.str(), std::string(kSearchAndFind) + kFourPages +
                                         "Upgraded /dev/ttyUSB0, boot software 1.07: 4 pages, " + c.closing +
                                         "\nDONE\n");
        const FakeBootLoader& device = console.Device();
        ASSERT_EQ(device.Messages.size(), 7u);
        EXPECT_EQ(device.MessageTimes[0], c.probe);
        EXPECT_EQ(device.MessageTimes[1], c.prepare);
        EXPECT_GE(device.MessageTimes[2], c.firstPage);
        EXPECT_LE(device.MessageTimes[2], c.firstPage + (c.pacing == TForm1::Pacing::Window ? 10 : 0));
    }
}

// On the fast road the next pass of a wait starts as the last port's probe window ends.
TEST(UpgradeRun, OnTheFastRoadEachPassOfAWaitFollowsTheLastAtOnce)
{
    Console console;
    console.settings.Pacing = TForm1::Pacing::Fast;
    console.settings.WaitSeconds = 60;
    FakeBootLoader& device = console.Device();
    device.AnswerProbe = false;
    console.machine.Clock.Schedule(4500, [&] { device.AnswerProbe = true; });
    EXPECT_EQ(console.Run(), kExitDone);
    std::vector<VirtualClock::Ms> probes;
    for (std::size_t i = 0; i < device.Messages.size(); ++i)
        if (device.Messages[i] == "X11Y") probes.push_back(device.MessageTimes[i]);
    EXPECT_EQ(probes, (std::vector<VirtualClock::Ms>{0, 2000, 4000, 6000}));
}

// --quiet: the outcome only. --verbose: the window's texts too, and what it keeps out of
// sight, each beside the command line's own words for the same step.
TEST(UpgradeRun, QuietPrintsTheOutcomeOnlyAndVerboseAddsTheWindowsTexts)
{
    Console quiet;
    quiet.style.Quiet = true;
    EXPECT_EQ(quiet.Run(), kExitDone);
    EXPECT_EQ(quiet.out.str(), "DONE\n");

    Console verbose;
    verbose.style.Verbose = true;
    verbose.Device().ReplyToPage[2] = "?";  // not understood: page 2 goes again
    EXPECT_EQ(verbose.Run(), kExitDone);
    EXPECT_EQ(verbose.out.str(),
              "Searching for the device on /dev/ttyUSB0\nwindow: COM port detected\nProbing /dev/ttyUSB0\n"
              "window: Trying : /dev/ttyUSB0\nwindow: Boot SW: V1.07\nwindow: Received: <QBL1.07>\n"
              "Found the device on /dev/ttyUSB0, boot software 1.07\nwindow: /dev/ttyUSB0: Active\n"
              "Sent 20 %: 1 of 4 pages\nwindow: Programming flash\nSent 50 %: 2 of 4 pages\n"
              "page 2 of 4 (address 0x0100) sent again: the device answered \"?\", a reply it does not take for the "
              "page\nSent 70 %: 3 of 4 pages\nSent 100 %: 4 of 4 pages\nwindow: Program Complete\n"
              "Upgraded /dev/ttyUSB0, boot software 1.07: 4 pages, 1.0 KiB in 0:01 at 1.6 KiB/s\nDONE\n");
}

// --timeout is the logic's page time-out: the run ends naming the page and what the
// device said, tells a device that refused from one that stopped answering, and says
// that the device holds a partial image.
TEST(UpgradeRun, ADeviceThatDoesNotTakeAPageEndsTheRunAfterTheTimeOut)
{
    const std::string refusedAdvice =
        "quillon-flash: the device holds a partial image: upgrade it again; should it refuse the same page again, "
        "check that the image is meant for this device\n";
    // While it waits, the page is named once: by the error reply when one comes, else when
    // the answer is a second overdue.
    const std::string waiting = "Waiting for the answer to page 3 of 4 (address 0x0200), up to 2.5 s\n";
    const struct {
        const char* what;
        std::function<void(FakeBootLoader&)> fault;
        std::string says;
        const char* outcome;
        std::string told;  // while the page waits
    } cases[] = {
        {"error reply", [](FakeBootLoader& b) { b.ReplyToPage[3] = ":"; },
         "the device on /dev/ttyUSB0 did not take page 3 of 4 (address 0x0200) within 2.5 s: it answered \":\", an "
         "error reply\n" +
             refusedAdvice,
         "device-refused",
         "page 3 of 4 (address 0x0200): the device answered \":\", an error reply; waiting up to 2.5 s for it to take "
         "the page\n"},
        {"silence", [](FakeBootLoader& b) { b.MuteAfterPages = 2; },
         "the device on /dev/ttyUSB0 stopped answering at page 3 of 4 (address 0x0200): nothing came within 2.5 s\n"
         "quillon-flash: check the device's power and its cable; it holds a partial image: upgrade it again\n",
         "device-stopped-answering", waiting},
        {"replies never understood",
         [](FakeBootLoader& b) {
             b.ReplyToPage[1] = b.ReplyToPage[2] = ".";
             b.PageReply = "?";  // page 3 goes again and again
         },
         "the device on /dev/ttyUSB0 did not take page 3 of 4 (address 0x0200) within 2.5 s: it answered \"?\", a "
         "reply it does not take for the page\n" +
             refusedAdvice,
         "device-refused", waiting},
        {"a reply of the wrong length", [](FakeBootLoader& b) { b.ReplyToPage[3] = "N?"; },
         "the device on /dev/ttyUSB0 did not take page 3 of 4 (address 0x0200) within 2.5 s: it answered \"N?\", a "
         "reply it does not take for the page\n" +
             refusedAdvice,
         "device-refused", waiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        console.settings.TimeoutMs = 2500;
        c.fault(console.Device());
        EXPECT_EQ(console.Run(), kExitDeviceRefused);
        EXPECT_EQ(console.err.str(), "quillon-flash: " + c.says);
        EXPECT_EQ(console.out.str(), std::string(kSearchAndFind) +
                                         "Sent 20 %: 1 of 4 pages\nSent 50 %: 2 of 4 pages\nSent 70 %: 3 of 4 pages\n" +
                                         c.told +
                                         "Stopped on /dev/ttyUSB0, boot software 1.07: 3 of 4 pages sent, 0.8 of 1.0 "
                                         "KiB in 0:03\nERROR\n");
        ASSERT_EQ(console.results.size(), 1u);
        EXPECT_EQ(RecordOf(console.results[0], "", "", "").Outcome, c.outcome);
        // The time-out runs from the moment page 3 first went out.
        const auto& times = console.Device().MessageTimes;
        const std::size_t third = 2 /* probe, prepare */ + 2;
        ASSERT_GT(times.size(), third);
        EXPECT_EQ(console.endedAt, times.at(third) + 2500);
    }
}

TEST(UpgradeRun, EveryOtherWayARunEndsHasItsStatusReasonAndAdvice)
{
    const struct {
        const char* what;
        std::function<void(Console&)> setUp;
        int status;
        std::string err;
    } cases[] = {
        {"no port", [](Console& c) { c.machine.PortList.clear(); }, kExitNoPort,
         "no serial port found\nquillon-flash: is the device's adapter plugged in? \"quillon-flash --list-ports\" "
         "lists the serial ports\n"},
        {"the console alone, left out",
         [](Console& c) {
             c.machine.PortList = {"/dev/ttyS0"};
             c.settings.LeftOutPorts = [] { return std::vector<LeftOutPort>{{"/dev/ttyS0", "the kernel's console"}}; };
         },
         kExitNoPort,
         "no serial port to search: /dev/ttyS0 is the kernel's console, which the search leaves alone\n"
         "quillon-flash: is the device's adapter plugged in? \"quillon-flash --list-ports\" lists the serial ports\n"
         "quillon-flash: to probe /dev/ttyS0 all the same, name it: --port /dev/ttyS0\n"},
        {"port list unreadable", [](Console& c) { c.machine.PortListFails = true; }, kExitNoPort,
         "cannot read the list of serial ports: Permission denied\n"},
        {"silent device", [](Console& c) { c.Device().AnswerProbe = false; }, kExitNoDevice,
         "no device answered the probe on /dev/ttyUSB0\n"
         "quillon-flash: is the device powered, and in its boot mode? Only its boot software answers the probe\n"
         "quillon-flash: is the cable in, at the device and at the port?\n"
         "quillon-flash: the probe went at 115200 bit/s: if the device's boot software uses another rate, give it "
         "after the file (1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)\n"
         "quillon-flash: is the device on another port? \"quillon-flash --list-ports\" lists the serial ports\n"},
        {"port refused", [](Console& c) { c.machine.Ports.Find("/dev/ttyUSB0")->RefuseOpen = true; }, kExitNoPort,
         "cannot open /dev/ttyUSB0: Device or resource busy\nquillon-flash: /dev/ttyUSB0 is held by another program "
         "(perhaps of another user); close it first\n"},
        {"file gone after the check", [](Console& c) { std::filesystem::remove(c.settings.File); }, kExitFileError, ""},
        {"device gone",
         [](Console& c) {
             // Unplugged while the first page waits for its reply.
             FakeDevice& device = *c.machine.Ports.Find("/dev/ttyUSB0");
             device.OnWrite = [answer = device.OnWrite](FakeDevice& d, const std::string& bytes) {
                 answer(d, bytes);
                 if (bytes.size() == kPageTextSize) d.Clock().ScheduleIn(5, [&d] { d.Unplug(); });
             };
         },
         kExitPortFailed,
         "reading from /dev/ttyUSB0 failed at page 1 of 4 (address 0x0000): Input/output error\nquillon-flash: the "
         "device may have gone away (unplugged, reset or without power): check its cable and its power; it holds a "
         "partial image: upgrade it again\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        c.setUp(console);
        EXPECT_EQ(console.Run(), c.status);
        const std::string said =
            c.err.empty() ? console.settings.File + ": it cannot be read: No such file or directory\n" : c.err;
        EXPECT_EQ(console.err.str(), "quillon-flash: " + said);
        EXPECT_EQ(console.LastLine(console.out), "ERROR");
        EXPECT_EQ(console.out.str().find("DONE"), std::string::npos);
    }
}

// Ports named in a list, of which some cannot be opened: each is named with why, and a
// port that does not exist makes the run one that found no port (status 4), whatever the
// others did; status 5 only when every port existed and none answered.
TEST(UpgradeRun, APortOfAListThatDoesNotExistIsNamedAndTheRunFindsNoPort)
{
    const std::string noAnswer =
        "quillon-flash: is the device powered, and in its boot mode? Only its boot software answers the probe\n"
        "quillon-flash: is the cable in, at the device and at the port?\n"
        "quillon-flash: the probe went at 115200 bit/s: if the device's boot software uses another rate, give it "
        "after the file (1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)\n"
        "quillon-flash: is the device on another port? \"quillon-flash --list-ports\" lists the serial ports\n";
    const auto doesNotExist = [](const std::string& port) {
        return "quillon-flash: " + port +
               " does not exist: is the device plugged in? \"quillon-flash --list-ports\" lists the serial ports\n";
    };
    const struct {
        const char* what;
        std::vector<std::string> ports;  // as listed; /dev/ttyUSB0 holds a silent device, /dev/ttyUSB1 a held one
        double wait;
        int status;
        std::string err;
    } cases[] = {
        {"one missing, one silent",
         {"/dev/ttyUSB3", "/dev/ttyUSB0"},
         0,
         kExitNoPort,
         "quillon-flash: /dev/ttyUSB3 does not exist; no device answered the probe on /dev/ttyUSB0\n" +
             doesNotExist("/dev/ttyUSB3") + noAnswer},
        {"the silent one first",
         {"/dev/ttyUSB0", "/dev/ttyUSB3", "/dev/ttyUSB4"},
         0,
         kExitNoPort,
         "quillon-flash: /dev/ttyUSB3 and /dev/ttyUSB4 do not exist; no device answered the probe on /dev/ttyUSB0\n" +
             doesNotExist("/dev/ttyUSB3") + doesNotExist("/dev/ttyUSB4") + noAnswer},
        {"searched pass after pass",
         {"/dev/ttyUSB3", "/dev/ttyUSB0"},
         10,
         kExitNoPort,
         "quillon-flash: /dev/ttyUSB3 does not exist; no device answered the probe on /dev/ttyUSB0 in N passes\n" +
             doesNotExist("/dev/ttyUSB3") + noAnswer},
        {"none opened: each one's reason",
         {"/dev/ttyUSB3", "/dev/ttyUSB4"},
         0,
         kExitNoPort,
         "quillon-flash: cannot open /dev/ttyUSB3: No such file or directory; cannot open /dev/ttyUSB4: No such file "
         "or directory\n" +
             doesNotExist("/dev/ttyUSB3") + doesNotExist("/dev/ttyUSB4")},
        {"a held port: it exists",
         {"/dev/ttyUSB1", "/dev/ttyUSB0"},
         0,
         kExitNoDevice,
         "quillon-flash: no device answered the probe on /dev/ttyUSB0; cannot open /dev/ttyUSB1: Device or resource "
         "busy\nquillon-flash: /dev/ttyUSB1 is held by another program (perhaps of another user); close it first\n" +
             noAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        console.Device().AnswerProbe = false;
        console.AddDevice("/dev/ttyUSB1");
        console.machine.Ports.Find("/dev/ttyUSB1")->RefuseOpen = true;
        console.machine.PortList = c.ports;
        console.settings.WaitSeconds = c.wait;
        MachineFacts facts = PlainFacts();
        facts.Access = [&console](const std::string& port) {
            PortAccess access;
            access.Exists = console.machine.Ports.Find(port) != nullptr;
            access.MayOpen = true;
            return access;
        };
        console.settings.PortMissing = [facts](const PortFault& failure) { return PortMissing(failure, facts); };
        console.settings.Advice = [facts](const RunResult& result) { return AdviceFor(result, facts); };
        EXPECT_EQ(console.Run(), c.status);
        // How many passes fit in the wait is the probe's cadence's affair.
        EXPECT_EQ(std::regex_replace(console.err.str(), std::regex(" in [2-9][0-9]* passes"), " in N passes"), c.err);
        EXPECT_EQ(console.LastLine(console.out), "ERROR");
    }

    // A device that answers behind a port that does not exist is upgraded.
    Console found;
    found.machine.PortList = {"/dev/ttyUSB3", "/dev/ttyUSB0"};
    found.settings.PortMissing = [](const PortFault&) { return true; };
    EXPECT_EQ(found.Run(), kExitDone);
    EXPECT_EQ(found.err.str(), "");
}

// A line that sends back every byte it is given (a half-duplex adapter): the echo is told
// once with --verbose and the device is heard behind it; with no device behind it, the
// advice says the port works but only echoes.
TEST(UpgradeRun, ALineThatEchoesIsToldOnceAndTheDeviceIsHeardBehindIt)
{
    const auto echoing = [](Console& console) {
        FakeDevice& line = *console.machine.Ports.Find("/dev/ttyUSB0");
        line.OnWrite = [answer = line.OnWrite](FakeDevice& d, const std::string& bytes) {
            d.Send(bytes);
            answer(d, bytes);
        };
    };
    Console console;
    console.style.Verbose = true;
    echoing(console);
    EXPECT_EQ(console.Run(), kExitDone);
    const std::string told =
        "/dev/ttyUSB0 echoes every byte sent, as a half-duplex (RS-485) adapter does: the echo is "
        "left aside and the device is heard behind it\n";
    const std::string out = console.out.str();
    EXPECT_NE(out.find(told), std::string::npos) << out;
    EXPECT_EQ(out.find(told), out.rfind(told)) << "told once";
    EXPECT_EQ(console.Device().Pages().size(), 4u);
    EXPECT_EQ(console.results.at(0).Figures.Resends, 0u);

    Console alone;
    alone.Device().AnswerProbe = false;
    echoing(alone);
    EXPECT_EQ(alone.Run(), kExitNoDevice);
    EXPECT_NE(alone.err.str().find("quillon-flash: /dev/ttyUSB0 echoes every byte sent (a half-duplex RS-485 adapter, "
                                   "or a loopback), but no device answered behind the echo\n"),
              std::string::npos)
        << alone.err.str();
}

// The advice names the ports that echoed in the last pass: a line that echoed in an
// earlier pass of a --wait (an adapter since swapped) is not said to echo at the end.
TEST(UpgradeRun, TheAdviceNamesOnlyThePortsThatEchoedInTheLastPass)
{
    for (const bool echoesToTheEnd : {false, true}) {
        SCOPED_TRACE(echoesToTheEnd);
        Console console;
        console.settings.WaitSeconds = 9;  // two passes: probes at 2 s and 7.5 s
        console.Device().AnswerProbe = false;
        FakeDevice& line = *console.machine.Ports.Find("/dev/ttyUSB0");
        bool echoing = true;
        line.OnWrite = [answer = line.OnWrite, &echoing](FakeDevice& d, const std::string& bytes) {
            if (echoing) d.Send(bytes);
            answer(d, bytes);
        };
        if (!echoesToTheEnd) console.machine.Clock.Schedule(4200, [&] { echoing = false; });
        EXPECT_EQ(console.Run(), kExitNoDevice);
        EXPECT_EQ(console.Device().Messages, std::vector<std::string>(2, "X11Y"));
        const std::string err = console.err.str();
        EXPECT_EQ(err.find("echoes every byte sent") != std::string::npos, echoesToTheEnd) << err;
        EXPECT_NE(err.find("is the device powered"), std::string::npos) << err;
    }
}

// The search without --port leaves the system's console out of the machine's list, as
// the port listing orders it: nothing reaches it, and the line says why.
TEST(UpgradeRun, TheSearchLeavesTheSystemsConsoleAlone)
{
    for (const double wait : {0.0, 20.0}) {
        SCOPED_TRACE(wait);
        Console console;
        console.settings.WaitSeconds = wait;
        FakeBootLoader& console0 = console.AddDevice("/dev/ttyS0");
        console.machine.PortList.clear();
        // The machine's ports as the platform marks them. Its list leaves the console out;
        // here the list has it all the same, as a list read a moment before the marks might.
        const std::vector<PortDescription> ports =
            MarkConsoles(InProbingOrder({{"/dev/ttyS0", {}, {}, "", "", "", ""},
                                         {"/dev/ttyS1", {}, {}, "", "", "", ""},
                                         {"/dev/ttyUSB0", 0x0403, 0x6001, "FTDI", "", "A1", ""}}),
                         SystemConsoles("ttyS0                -W- (EC  p a)    4:64\n", "", {}));
        for (const PortDescription& port : ports) console.machine.PortList.push_back(port.Path);
        console.machine.Ports.Add("/dev/ttyS1");
        console.settings.LeftOutPorts = [ports] { return LeftOutOf(ports); };
        console.Device().AnswerProbe = false;
        EXPECT_EQ(console.Run(), kExitNoDevice);
        const std::string searching =
            "Searching for the device on /dev/ttyUSB0, /dev/ttyS1 (left out: /dev/ttyS0, the kernel's console)\n"
            "Probing /dev/ttyUSB0\nProbing /dev/ttyS1\n";
        // Searched pass after pass, the console is named once, with the ports.
        EXPECT_EQ(console.out.str(), wait == 0 ? searching + "ERROR\n"
                                               : searching +
                                                     "No device answered the probe on /dev/ttyUSB0, /dev/ttyS1\n"
                                                     "No device yet: searching until one answers, for up to 20 s\n"
                                                     "ERROR\n");
        EXPECT_TRUE(console0.Messages.empty());
        EXPECT_EQ(console.machine.Ports.Find("/dev/ttyS0")->OpenCount(), 0);
    }
}

// --identify: the probe and nothing else; the port is closed once the device has answered.
TEST(UpgradeRun, AQuerySendsTheProbeOnlyAndNamesThePortAndTheBootSoftware)
{
    Console console;
    console.settings.ProbeOnly = true;
    console.Device().AnswerProbe = false;
    console.AddDevice("/dev/ttyUSB1").Identity = "<QBL2.31>";
    bool openAtTheEnd = true;
    console.runEnded = [&] { openAtTheEnd = console.machine.Ports.Find("/dev/ttyUSB1")->IsOpen(); };
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_FALSE(openAtTheEnd) << "the port is closed once the device has answered";
    EXPECT_EQ(console.out.str(),
              "Searching for the device on /dev/ttyUSB0, /dev/ttyUSB1\nProbing /dev/ttyUSB0\nProbing /dev/ttyUSB1\n"
              "/dev/ttyUSB1: boot software 2.31\n");
    EXPECT_EQ(console.err.str(), "");
    EXPECT_EQ(console.Device("/dev/ttyUSB1").Messages, std::vector<std::string>{"X11Y"});
    ASSERT_EQ(console.results.size(), 1u);
    EXPECT_EQ(RecordOf(console.results[0], "", "", "").Outcome, "found");

    // A reply left over from an interrupted transfer answers the probe in the identity's
    // place: a device is there, its version unknown.
    Console leftOver;
    leftOver.settings.ProbeOnly = true;
    leftOver.style.Quiet = true;
    leftOver.Device().Identity = ".\r<QBL1.07R";  // one read: the page reply first
    EXPECT_EQ(leftOver.Run(), kExitDone);
    EXPECT_EQ(leftOver.out.str(), "/dev/ttyUSB0: boot software of unknown version\n");

    Console nobody;
    nobody.settings.ProbeOnly = true;
    nobody.style.Quiet = true;
    nobody.Device().AnswerProbe = false;
    EXPECT_EQ(nobody.Run(), kExitNoDevice);
    EXPECT_EQ(nobody.out.str(), "ERROR\n");
    EXPECT_EQ(nobody.err.str().rfind("quillon-flash: no device answered the probe on /dev/ttyUSB0\n", 0), 0u);
}

// Three devices at once, the second of which refuses a page: the two others succeed, a
// line for each port as it ends, and the status is the failure's.
TEST(UpgradeRun, AGangUpgradesEveryPortAtOnceAndEndsWithTheFirstFailure)
{
    Console console;
    console.style.Gang = true;
    console.settings.TimeoutMs = 3000;
    console.AddDevice("/dev/ttyUSB1").ReplyToPage[2] = ":";
    console.AddDevice("/dev/ttyUSB2");
    EXPECT_EQ(console.Run(console.Gang({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"})), kExitDeviceRefused);
    EXPECT_EQ(console.out.str(),
              "/dev/ttyUSB0: DONE, 4 pages in 0:06\n/dev/ttyUSB2: DONE, 4 pages in 0:06\n"
              "/dev/ttyUSB1: ERROR 6, the device on /dev/ttyUSB1 did not take page 2 of 4 (address 0x0100) within "
              "3 s: it answered \":\", an error reply\n");
    EXPECT_EQ(console.err.str(),
              "quillon-flash: /dev/ttyUSB1: the device holds a partial image: upgrade it again; should it refuse the "
              "same page again, check that the image is meant for this device\n");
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

// A gang station with a port it cannot use (here one that another program holds): that
// port says why, once, as a station without --gang does, while the other port goes on.
TEST(UpgradeRun, AGangStationSaysOnceWhyAPortCannotBeUsed)
{
    for (const bool gang : {true, false}) {
        SCOPED_TRACE(gang ? "gang" : "one port");
        Console console;
        console.style.Gang = gang;
        console.repeat = true;
        console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
        console.AddDevice("/dev/ttyUSB1");
        console.machine.Ports.Find("/dev/ttyUSB1")->RefuseOpen = true;
        console.interruptAt = 20000;
        EXPECT_EQ(console.Run(gang ? console.Gang({"/dev/ttyUSB0", "/dev/ttyUSB1"}) : console.Gang({"/dev/ttyUSB1"})),
                  kExitDone);
        const std::string said =
            std::string(gang ? "/dev/ttyUSB1: " : "") + "Cannot open /dev/ttyUSB1: Device or resource busy\n";
        const std::string out = console.out.str();
        EXPECT_NE(out.find(said), std::string::npos) << out;
        EXPECT_EQ(out.find(said), out.rfind(said)) << out;
        if (gang) {
            EXPECT_NE(out.find("/dev/ttyUSB0: DONE, 4 pages in "), std::string::npos) << out;
        }
    }
}

// A gang station's ports that only wait for a board say nothing until one comes.
TEST(UpgradeRun, AGangStationWaitingForBoardsSaysNothingOfTheWait)
{
    Console console;
    console.style.Gang = true;
    console.repeat = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    console.Device().AnswerProbe = false;
    console.interruptAt = 20000;
    EXPECT_EQ(console.Run(console.Gang({"/dev/ttyUSB0"})), kExitDone);
    EXPECT_EQ(console.out.str(), "0 devices upgraded, 0 failed, 0 interrupted\n");
}

// The record a production line keeps (--json): the port's stable name as the machine
// knows it, the firmware bytes the device got (the image's 1000, not four whole pages),
// and when the run started and ended.
TEST(UpgradeRun, TheRecordHoldsThePortsStableNameTheBytesOfTheImageAndTheTimes)
{
    Console console;
    console.style.Json = true;
    console.json = [&](const UpgradeRun& run) {
        const RunRecord record = RecordOf(run.Result(), console.settings.File, "", "/dev/serial/by-id/usb-A2-port0");
        return record.PortById + " " + std::to_string(record.Figures.BytesSent) + " of " +
               std::to_string(record.Figures.Bytes) + " from " + std::to_string(record.StartedAt) + " to " +
               std::to_string(record.EndedAt);
    };
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.out.str(),
              "/dev/serial/by-id/usb-A2-port0 1000 of 1000 from 1700000000.000000 to 1700000005.580000\n");
}

// --wait: the command starts before the device is there; a reason that passes repeat is
// said once, and again only when it changes.
TEST(UpgradeRun, WaitingSaysEachReasonOnceAndAgainWhenItChanges)
{
    Console console;
    console.settings.WaitSeconds = 60;
    // The adapter is plugged in at 6 s, held by another program until 15 s; the device
    // answers from 25 s.
    console.machine.PortList.clear();
    console.machine.Clock.Schedule(6000, [&] { console.machine.PortList = {"/dev/ttyUSB0"}; });
    FakeDevice& port = *console.machine.Ports.Find("/dev/ttyUSB0");
    port.RefuseOpen = true;
    console.machine.Clock.Schedule(15000, [&] { port.RefuseOpen = false; });
    console.Device().AnswerProbe = false;
    console.machine.Clock.Schedule(25000, [&] { console.Device().AnswerProbe = true; });
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.out.str(),
              "No serial port found\nNo device yet: searching until one answers, for up to 60 s\n"
              "Searching for the device on /dev/ttyUSB0\nProbing /dev/ttyUSB0\n"
              "Cannot open /dev/ttyUSB0: Device or resource busy\nNo device answered the probe on /dev/ttyUSB0\n"
              "Found the device on /dev/ttyUSB0, boot software 1.07\n" +
                  std::string(kFourPages) +
                  "Upgraded /dev/ttyUSB0, boot software 1.07: 4 pages, 1.0 KiB in 0:01 at 1.7 KiB/s\nDONE\n");

    // When the wait passes, the last pass's reason stands.
    Console silent;
    silent.settings.WaitSeconds = 9;
    silent.Device().AnswerProbe = false;
    EXPECT_EQ(silent.Run(), kExitNoDevice);
    // Passes end at 4 s and 10 s (the second waits 500 ms, then as the window's second pass).
    EXPECT_EQ(silent.err.str().substr(0, silent.err.str().find('\n')),
              "quillon-flash: no device answered the probe on /dev/ttyUSB0 in 2 passes");
    EXPECT_EQ(silent.Device().Messages, std::vector<std::string>(2, "X11Y"));
}

// The last pass decides how a --wait ends: a port that was probed in an earlier pass
// and can no longer be opened ends the run with its reason (status 4), not as a device
// that did not answer.
TEST(UpgradeRun, TheLastPassOfAWaitSaysWhyNoPortCouldBeProbed)
{
    Console console;
    console.settings.WaitSeconds = 9;
    console.Device().AnswerProbe = false;
    // The first pass probes at 2 s and ends at 4 s; from then on the port is held.
    console.machine.Clock.Schedule(4200, [&] { console.machine.Ports.Find("/dev/ttyUSB0")->RefuseOpen = true; });
    EXPECT_EQ(console.Run(), kExitNoPort);
    EXPECT_EQ(console.Device().Messages, std::vector<std::string>{"X11Y"}) << "the first pass's probe only";
    EXPECT_EQ(console.err.str(),
              "quillon-flash: cannot open /dev/ttyUSB0: Device or resource busy\nquillon-flash: /dev/ttyUSB0 is held "
              "by another program (perhaps of another user); close it first\n");
}

// --repeat: device after device, each on a fresh instance of the logic. After each result
// the station waits until that device is gone: a board that failed and stays on the
// fixture is probed, never upgraded again nor counted twice.
TEST(UpgradeRun, AStationWaitsForEachDeviceToGoBeforeTheNext)
{
    Console console;
    console.repeat = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    console.settings.TimeoutMs = 2000;
    // The first device leaves when it has its image; the second comes later, refuses page
    // 2 and stays on the fixture until the station is stopped.
    LeaveAfter(*console.machine.Ports.Find("/dev/ttyUSB0"), "X99Y", 1);
    console.AddDevice("/dev/ttyUSB1").ReplyToPage[2] = ":";
    console.machine.PortList = {"/dev/ttyUSB0"};
    console.machine.Clock.Schedule(15000, [&] { console.machine.PortList = {"/dev/ttyUSB1"}; });
    console.interruptAt = 60000;
    EXPECT_EQ(console.Run(), kExitFailed);
    EXPECT_EQ(console.out.str(),
              std::string(kSearchAndFind) + kFourPages +
                  "Upgraded /dev/ttyUSB0, boot software 1.07: 4 pages, 1.0 KiB in 0:01 at 1.7 KiB/s\nDONE\n"
                  "Waiting for the device on /dev/ttyUSB0 to be taken away\n"
                  // Gone: its port is still listed a while, and cannot be opened.
                  "Searching for the device on /dev/ttyUSB0\nProbing /dev/ttyUSB0\n"
                  "Cannot open /dev/ttyUSB0: No such file or directory\nNo device yet: searching until one answers\n"
                  "Searching for the device on /dev/ttyUSB1\nProbing /dev/ttyUSB1\n"
                  "Found the device on /dev/ttyUSB1, boot software 1.07\n"
                  "Sent 20 %: 1 of 4 pages\nSent 50 %: 2 of 4 pages\n"
                  "page 2 of 4 (address 0x0100): the device answered \":\", an error reply; waiting up to 2 s for it "
                  "to take the page\n"
                  "Stopped on /dev/ttyUSB1, boot software 1.07: 2 of 4 pages sent, 0.5 of 1.0 KiB in 0:02\nERROR\n"
                  "Waiting for the device on /dev/ttyUSB1 to be taken away\n"
                  "1 device upgraded, 1 failed, 0 interrupted\n");
    EXPECT_EQ(console.Device("/dev/ttyUSB0").Pages().size(), 4u);
    // One attempt, then probes only, while the board stays.
    const std::vector<std::string>& second = console.Device("/dev/ttyUSB1").Messages;
    EXPECT_EQ(std::count(second.begin(), second.end(), "X44Y"), 1);
    EXPECT_EQ(console.Device("/dev/ttyUSB1").Pages().size(), 2u);
    EXPECT_GE(std::count(second.begin(), second.end(), "X11Y"), 5);

    // Good devices only: nothing failed, status 0.
    Console good;
    good.repeat = true;
    good.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    good.style.Quiet = true;
    LeaveAfter(*good.machine.Ports.Find("/dev/ttyUSB0"), "X99Y", 1);
    good.interruptAt = 20000;
    EXPECT_EQ(good.Run(), kExitDone);
    EXPECT_EQ(good.out.str(), "DONE\n1 device upgraded, 0 failed, 0 interrupted\n");
}

// A board that keeps answering is the same board until its port is made anew (an adapter
// plugged in again): then it is a new one, even if it was swapped between two probes.
TEST(UpgradeRun, AStationTakesAPortMadeAnewForANewDevice)
{
    Console console;
    console.repeat = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    console.style.Quiet = true;
    int generation = 1;
    console.settings.DeviceOf = [&](const std::string& port) { return port + " #" + std::to_string(generation); };
    console.machine.Clock.Schedule(30000, [&] { ++generation; });
    console.interruptAt = 50000;
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.out.str(), "DONE\nDONE\n2 devices upgraded, 0 failed, 0 interrupted\n");
    // The first board was upgraded once, then probed only until the swap at 30 s.
    const auto& messages = console.Device().Messages;
    const auto& times = console.Device().MessageTimes;
    ASSERT_EQ(std::count(messages.begin(), messages.end(), "X44Y"), 2);
    const auto second = std::find(std::find(messages.begin(), messages.end(), "X44Y") + 1, messages.end(), "X44Y");
    EXPECT_GT(times[static_cast<std::size_t>(second - messages.begin())], 30000u);
}

// SIGINT during an upgrade: the port is closed at once, the page it stopped at is named,
// and the device must be upgraded again; a station counts it as interrupted, not failed.
TEST(UpgradeRun, AnInterruptedUpgradeNamesItsPageAndIsCountedAsInterrupted)
{
    Console console;
    console.interruptAt = 5030;  // page 1 waits for its answer
    console.Device().ReplyDelay = 100;
    bool openAtTheEnd = true;
    console.runEnded = [&] { openAtTheEnd = console.machine.Ports.Find("/dev/ttyUSB0")->IsOpen(); };
    EXPECT_EQ(console.Run(), kExitInterrupted);
    EXPECT_FALSE(openAtTheEnd);
    EXPECT_EQ(console.err.str(),
              "quillon-flash: interrupted at page 1 of 4 (address 0x0000): the device on /dev/ttyUSB0 holds a partial "
              "image and must be upgraded again\n");
    EXPECT_TRUE(console.out.str().ends_with(
        "Stopped on /dev/ttyUSB0, boot software 1.07: 1 of 4 pages sent, 0.2 of 1.0 KiB in 0:00\nERROR\n"))
        << console.out.str();

    Console station;
    station.repeat = true;
    station.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    station.style.Quiet = true;
    station.Device().ReplyDelay = 100;
    station.interruptAt = 5030;
    EXPECT_EQ(station.Run(), kExitInterrupted);
    EXPECT_EQ(station.out.str(), "ERROR\n0 devices upgraded, 0 failed, 1 interrupted\n");

    // A board that failed, taken away, then one cut short by the stop: status 1, as --help
    // says: a failure outweighs an interruption.
    Console mixed;
    mixed.repeat = true;
    mixed.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    mixed.settings.TimeoutMs = 3000;
    mixed.style.Quiet = true;
    mixed.Device().ReplyToPage[1] = ":";
    FakeBootLoader& second = mixed.AddDevice("/dev/ttyUSB1");
    for (std::size_t page = 1; page <= 4; ++page) second.DelayToPage[page] = 2500;
    mixed.machine.PortList = {"/dev/ttyUSB0"};
    mixed.runEnded = [&] {
        if (mixed.machine.PortList != std::vector<std::string>{"/dev/ttyUSB0"}) return;
        mixed.machine.Ports.Find("/dev/ttyUSB0")->Unplug();
        mixed.machine.PortList = {"/dev/ttyUSB1"};
    };
    mixed.interruptAt = 20000;
    EXPECT_EQ(mixed.Run(), kExitFailed);
    EXPECT_EQ(mixed.out.str(), "ERROR\nERROR\n0 devices upgraded, 1 failed, 1 interrupted\n");
    // The second board was cut short in its transfer.
    EXPECT_GT(second.Pages().size(), 0u);
    EXPECT_LT(second.Pages().size(), 4u);
}

// A device may answer "N" (NOT programmed) for a page: the transfer goes on to the end,
// --verbose names each such page, and the run fails with status 6, the result line
// counting them.
TEST(UpgradeRun, PagesNotProgrammedFailTheRunAndAreCountedOnTheResultLine)
{
    Console console;
    console.style.Verbose = true;
    console.Device().ReplyToPage[2] = console.Device().ReplyToPage[3] = "N";
    EXPECT_EQ(console.Run(), kExitDeviceRefused);
    const std::string out = console.out.str();
    for (const char* line : {"\npage 2 of 4 (address 0x0100): the device answered \"N\", NOT programmed\n",
                             "\npage 3 of 4 (address 0x0200): the device answered \"N\", NOT programmed\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    EXPECT_TRUE(out.ends_with("\nERROR, 2 pages NOT programmed\n")) << out;
    EXPECT_EQ(console.err.str(),
              "quillon-flash: the device on /dev/ttyUSB0 answered \"N\" (NOT programmed) for 2 of 4 pages: it does "
              "not hold the image\nquillon-flash: upgrade it again; should it refuse pages again, check that the "
              "image is meant for this device and that its flash is not write-protected\n");

    // One such page is enough.
    Console one;
    one.Device().ReplyToPage[4] = "N";
    EXPECT_EQ(one.Run(), kExitDeviceRefused);
    EXPECT_TRUE(one.out.str().ends_with("\nERROR, 1 page NOT programmed\n")) << one.out.str();
    EXPECT_EQ(one.err.str().substr(0, one.err.str().find('\n')),
              "quillon-flash: the device on /dev/ttyUSB0 answered \"N\" (NOT programmed) for 1 of 4 pages: it does "
              "not hold the image");
}

// On a terminal the search and the figures share one line that redraws itself; the
// lasting steps stay, and a closing line keeps what the progress line showed.
TEST(UpgradeRun, OnATerminalTheProgressIsOneLineThatRedrawsItselfAndAClosingLineStays)
{
    Console console;
    console.style.Terminal = true;
    console.style.Columns = 200;
    EXPECT_EQ(console.Run(), kExitDone);
    const std::string out = console.out.str();
    EXPECT_EQ(out.rfind("\r\x1b[Ksearching /dev/ttyUSB0\r\x1b[Ksearching  probing /dev/ttyUSB0\r\x1b[K"
                        "Found the device on /dev/ttyUSB0, boot software 1.07\n"
                        "\r\x1b[Kfound  /dev/ttyUSB0, boot software 1.07\r\x1b[Ksending  25 %  1/4 pages  0.2/1.0 KiB",
                        0),
              0u)
        << out;
    EXPECT_EQ(out.find("Sent "), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(
        "\r\x1b[KUpgraded /dev/ttyUSB0, boot software 1.07: 4 pages, 1.0 KiB in 0:01 at 1.7 KiB/s\nDONE\n"))
        << out;
}

// Page 3 is answered late, `lateBy` ms after it went out (when `errorFirst`, after the
// error reply at once): the transfer goes on when the answer comes.
void AnswerPageThreeLate(Console& console, VirtualClock::Ms lateBy, bool errorFirst)
{
    FakeBootLoader& bootLoader = console.Device();
    if (!errorFirst) {
        bootLoader.DelayToPage[3] = lateBy;
        return;
    }
    bootLoader.ReplyToPage[3] = ":";
    FakeDevice& device = *console.machine.Ports.Find("/dev/ttyUSB0");
    device.OnWrite = [answer = device.OnWrite, &bootLoader, lateBy](FakeDevice& d, const std::string& bytes) {
        const std::size_t before = bootLoader.Pages().size();
        answer(d, bytes);
        if (before == 2 && bootLoader.Pages().size() == 3) d.Clock().ScheduleIn(lateBy, [&d] { d.Send(".\r"); });
    };
}

// A page whose answer is overdue does not leave the progress standing: on a terminal the
// line counts the seconds it waits; on a pipe a line says so once, not once a second; an
// error reply is told as it comes, and says the page waits.
TEST(UpgradeRun, APageWaitingForItsAnswerIsToldWhileItWaits)
{
    const std::string before =
        std::string(kSearchAndFind) + "Sent 20 %: 1 of 4 pages\nSent 50 %: 2 of 4 pages\nSent 70 %: 3 of 4 pages\n";
    const std::string after = "Sent 100 %: 4 of 4 pages\n";
    Console silent;
    AnswerPageThreeLate(silent, 4500, false);
    EXPECT_EQ(silent.Run(), kExitDone);
    EXPECT_EQ(silent.out.str().substr(0, silent.out.str().find("Upgraded")),
              before + "Waiting for the answer to page 3 of 4 (address 0x0200), up to 10 s\n" + after);

    Console refusing;
    AnswerPageThreeLate(refusing, 4500, true);
    EXPECT_EQ(refusing.Run(), kExitDone);
    EXPECT_EQ(refusing.out.str().substr(0, refusing.out.str().find("Upgraded")),
              before +
                  "page 3 of 4 (address 0x0200): the device answered \":\", an error reply; waiting up to 10 s for it "
                  "to take the page\n" +
                  after);

    Console terminal;
    terminal.style.Terminal = true;
    terminal.style.Columns = 200;
    AnswerPageThreeLate(terminal, 4500, true);
    EXPECT_EQ(terminal.Run(), kExitDone);
    const std::string drawn = terminal.out.str();
    const std::string waiting = "\r\x1b[Ksending  75 %  3/4 pages  0.8/1.0 KiB  waiting for the answer to page 3, ";
    EXPECT_NE(drawn.find("\r\x1b[Kpage 3 of 4 (address 0x0200): the device answered \":\", an error reply; waiting up "
                         "to 10 s for it to take the page\n"),
              std::string::npos)
        << drawn;
    for (const char* seconds : {"1 s", "2 s", "3 s", "4 s"})
        EXPECT_NE(drawn.find(waiting + seconds), std::string::npos) << seconds << "\n" << drawn;
    EXPECT_EQ(drawn.find(waiting + "5 s"), std::string::npos) << drawn;

    // A page takes the time the line needs to carry it (4.35 s at 1200 bit/s): an answer
    // that comes after it is not overdue, and nothing is said.
    Console slowLine;
    slowLine.settings.Arguments = {"1200"};
    for (std::size_t page = 1; page <= 4; ++page) slowLine.Device().DelayToPage[page] = 4400;
    EXPECT_EQ(slowLine.Run(), kExitDone);
    EXPECT_EQ(slowLine.out.str().find("Waiting for the answer"), std::string::npos) << slowLine.out.str();
    Console fastLine;
    fastLine.Device().DelayToPage[1] = 4400;
    EXPECT_EQ(fastLine.Run(), kExitDone);
    EXPECT_NE(fastLine.out.str().find("Waiting for the answer to page 1 of 4 (address 0x0000), up to 10 s\n"),
              std::string::npos)
        << fastLine.out.str();
}

// A device that resets during the transfer announces itself with its identity: as its
// answer to a page, or after it has answered one. The reason names what it did, and the
// page it stopped at; the run ends on the probe tick after the identity, long before the
// page time-out.
TEST(UpgradeRun, ADeviceThatResetsIsSaidToHaveAnsweredWithItsIdentityOnlyWhenItDid)
{
    const struct {
        const char* what;
        bool identityAnswers;  // the identity is the answer to page 2; else the answer is "."
        bool identityAfter;    // (another) identity right after that answer
        std::string says;
    } cases[] = {
        {"the identity as the answer to page 2", true, false,
         "the device on /dev/ttyUSB0 answered page 2 with its identity, as a device that has reset does, and stopped "
         "answering at page 3 of 4 (address 0x0200)"},
        {"the identity after the answer to page 2", false, true,
         "the device on /dev/ttyUSB0 answered page 2, then sent its identity, as a device that has reset does, and "
         "stopped answering at page 3 of 4 (address 0x0200)"},
        {"the identity twice as the answer to page 2", true, true,
         "the device on /dev/ttyUSB0 answered page 2 with its identity, as a device that has reset does, and stopped "
         "answering at page 3 of 4 (address 0x0200)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        FakeBootLoader& bootLoader = console.Device();
        bootLoader.MuteAfterPages = 2;
        if (c.identityAnswers) bootLoader.ReplyToPage[2] = bootLoader.Identity;
        if (c.identityAfter) {
            // In the same moment as the answer, after it: before the next tick sends page 3.
            FakeDevice& device = *console.machine.Ports.Find("/dev/ttyUSB0");
            device.OnWrite = [answer = device.OnWrite, &bootLoader](FakeDevice& d, const std::string& bytes) {
                const std::size_t before = bootLoader.Pages().size();
                answer(d, bytes);
                if (before == 1 && bootLoader.Pages().size() == 2)
                    d.Send(bootLoader.Identity + "\r", bootLoader.ReplyDelay);
            };
        }
        EXPECT_EQ(console.Run(), kExitDeviceRefused);
        EXPECT_EQ(console.err.str().substr(0, console.err.str().find('\n')), "quillon-flash: " + c.says);
        EXPECT_EQ(console.Device().Pages().size(), 3u);
        const std::vector<VirtualClock::Ms>& times = console.Device().MessageTimes;
        EXPECT_LE(console.endedAt, times.back() + 1000) << "on the probe tick, not at the time-out";
    }
}

// The seconds the terminal's line counts while page 3 waits, each drawing once.
std::vector<int> WaitCounts(const std::string& drawn)
{
    const std::string waiting = "waiting for the answer to page 3, ";
    std::vector<int> counts;
    for (std::size_t at = drawn.find(waiting); at != std::string::npos; at = drawn.find(waiting, at + 1)) {
        const int count = std::stoi(drawn.substr(at + waiting.size()));
        if (counts.empty() || counts.back() != count) counts.push_back(count);
    }
    return counts;
}

// The count starts once the answer is overdue, a second after the line has carried the
// page, and goes on each second: an error reply that redraws the line as soon as the page
// is carried shows no count yet, however slow the line.
TEST(UpgradeRun, ThePageWaitIsCountedEachSecondFromWhenTheAnswerIsOverdue)
{
    const struct {
        const char* rate;
        VirtualClock::Ms errorAt;   // the error reply, after the page went out
        VirtualClock::Ms answerAt;  // the answer that takes the page
        std::vector<int> counts;
    } cases[] = {
        // 0.05 s to carry a page: overdue from 1.05 s.
        {"115200", 100, 4500, {1, 2, 3, 4}},
        // 4.35 s to carry a page: overdue from 5.35 s.
        {"1200", 4400, 9500, {5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Console console;
        console.style.Terminal = true;
        console.style.Columns = 200;
        console.settings.Arguments = {c.rate};
        FakeBootLoader& bootLoader = console.Device();
        bootLoader.ReplyToPage[3] = ":";
        bootLoader.DelayToPage[3] = c.errorAt;
        FakeDevice& device = *console.machine.Ports.Find("/dev/ttyUSB0");
        device.OnWrite = [answer = device.OnWrite, &bootLoader, &c](FakeDevice& d, const std::string& bytes) {
            const std::size_t before = bootLoader.Pages().size();
            answer(d, bytes);
            if (before == 2 && bootLoader.Pages().size() == 3)
                d.Clock().ScheduleIn(c.answerAt, [&d] { d.Send(".\r"); });
        };
        EXPECT_EQ(console.Run(), kExitDone);
        const std::string drawn = console.out.str();
        ASSERT_NE(drawn.find("the device answered \":\", an error reply"), std::string::npos) << drawn;
        EXPECT_EQ(WaitCounts(drawn), c.counts) << drawn;
    }
}

// --- Attempts, the boot software expected, the station's log ---------------------------

// The device gets its `nth` prepare command (the start of an upgrade), and `then` changes it.
void OnPrepare(FakeDevice& port, int nth, std::function<void()> then)
{
    port.OnWrite = [answer = port.OnWrite, count = 0, nth, then](FakeDevice& d, const std::string& bytes) mutable {
        if (bytes.starts_with(protocol::kPrepareCommand) && ++count == nth) then();
        answer(d, bytes);
    };
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

const char* const kStoppedAtPage3 =
    "the device on /dev/ttyUSB0 stopped answering at page 3 of 4 (address 0x0200): nothing came within 2 s";

// A device that went silent in its first upgrade is upgraded again from the probe, on its
// own port (the other port of the search is left alone), and the second attempt's result
// is the command's; each attempt has its end told, the one tried again without ERROR.
TEST(UpgradeRun, ADeviceThatStoppedAnsweringIsUpgradedAgainFromTheProbeOnItsPort)
{
    for (const char* style : {"lines", "--json", "--gang"}) {
        SCOPED_TRACE(style);
        const bool json = style == std::string("--json");
        const bool gang = style == std::string("--gang");
        Console console;
        console.settings.Attempts = 3;
        console.settings.TimeoutMs = 2000;
        console.style.Json = json;
        console.style.Gang = gang;
        console.json = [](const UpgradeRun& run) { return RecordJson(RecordOf(run.Result(), "", "", "")); };
        // The search probes a silent port first.
        console.AddDevice("/dev/ttyUSB1").AnswerProbe = false;
        console.machine.PortList = {"/dev/ttyUSB1", "/dev/ttyUSB0"};
        console.Device().MuteAfterPages = 2;
        OnPrepare(*console.machine.Ports.Find("/dev/ttyUSB0"), 2, [&] { console.Device().MuteAfterPages.reset(); });
        EXPECT_EQ(gang ? console.Run(console.Gang({"/dev/ttyUSB0"})) : console.Run(), kExitDone);

        const std::vector<std::string> sent = console.Device().Messages;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "X11Y"), 2);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "X44Y"), 2);
        EXPECT_EQ(console.Device().Pages().size(), 3u + 4u);
        EXPECT_EQ(console.Device("/dev/ttyUSB1").Messages.size(), gang ? 0u : 1u) << "probed by the first search only";
        ASSERT_EQ(console.results.size(), 2u);
        EXPECT_EQ(console.results[0].Attempt, 1u);
        EXPECT_TRUE(console.results[0].TriedAgain);
        EXPECT_EQ(console.results[1].Attempt, 2u);
        EXPECT_FALSE(console.results[1].TriedAgain);
        if (gang) {
            EXPECT_EQ(console.out.str(), "/dev/ttyUSB0: attempt 1 of 3 failed (6), " + std::string(kStoppedAtPage3) +
                                             "; trying again\n/dev/ttyUSB0: DONE, 4 pages in 0:06\n");
            EXPECT_EQ(console.err.str(), "");
            continue;
        }
        if (!json) {
            EXPECT_EQ(console.out.str(),
                      "Searching for the device on /dev/ttyUSB1, /dev/ttyUSB0\nProbing /dev/ttyUSB1\n"
                      "Probing /dev/ttyUSB0\nFound the device on /dev/ttyUSB0, boot software 1.07\n"
                      "Sent 20 %: 1 of 4 pages\nSent 50 %: 2 of 4 pages\nSent 70 %: 3 of 4 pages\n"
                      "Waiting for the answer to page 3 of 4 (address 0x0200), up to 2 s\n"
                      "Stopped on /dev/ttyUSB0, boot software 1.07: 3 of 4 pages sent, 0.8 of 1.0 KiB in 0:02\n"
                      "Trying again from the probe: attempt 2 of 3\n"
                      "Searching for the device on /dev/ttyUSB0\nProbing /dev/ttyUSB0\n"
                      "Found the device on /dev/ttyUSB0, boot software 1.07\n" +
                          std::string(kFourPages) +
                          "Upgraded /dev/ttyUSB0, boot software 1.07: 4 pages, 1.0 KiB in 0:01 at 1.7 KiB/s\nDONE\n");
            EXPECT_EQ(console.err.str(), "quillon-flash: " + std::string(kStoppedAtPage3) + "\n");
            continue;
        }
        const std::vector<std::string> records = Lines(console.out.str());
        ASSERT_EQ(records.size(), 2u) << console.out.str();
        const auto first = nlohmann::json::parse(records[0]);
        const auto second = nlohmann::json::parse(records[1]);
        EXPECT_EQ(first["outcome"], "device-stopped-answering");
        EXPECT_EQ(first["attempt"], 1);
        EXPECT_EQ(first["final"], false);
        EXPECT_EQ(second["outcome"], "done");
        EXPECT_EQ(second["attempt"], 2);
        EXPECT_EQ(second["final"], true);
        EXPECT_EQ(console.err.str(),
                  "quillon-flash: " + std::string(kStoppedAtPage3) + "; trying again from the probe: attempt 2 of 3\n");
    }
}

// Which failures another attempt may mend: tried again up to the attempts given, the last
// one's result the command's; the others once.
TEST(UpgradeRun, OnlyAFailureThatMayPassIsTriedAgainUpToTheAttemptsGiven)
{
    const struct {
        const char* what;
        std::function<void(FakeBootLoader&)> fault;
        int upgrades;  // prepare commands the device got
        int status;
    } cases[] = {
        {"an error reply every time", [](FakeBootLoader& b) { b.PageReply = ":"; }, 3, kExitDeviceRefused},
        {"silent after page 2 for good", [](FakeBootLoader& b) { b.MuteAfterPages = 2; }, 3, kExitDeviceRefused},
        {"pages NOT programmed", [](FakeBootLoader& b) { b.ReplyToPage[2] = "N"; }, 1, kExitDeviceRefused},
        {"no answer to the probe", [](FakeBootLoader& b) { b.AnswerProbe = false; }, 0, kExitNoDevice},
        {"a good device", [](FakeBootLoader&) {}, 1, kExitDone},
    };
    for (const auto& c : cases) {
        Console console;
        console.settings.Attempts = 3;
        console.settings.TimeoutMs = 2000;
        console.style.Quiet = true;
        c.fault(console.Device());
        EXPECT_EQ(console.Run(), c.status) << c.what;
        const std::vector<std::string>& sent = console.Device().Messages;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "X44Y"), c.upgrades) << c.what;
        EXPECT_EQ(console.results.size(), static_cast<std::size_t>(std::max(c.upgrades, 1))) << c.what;
        EXPECT_FALSE(console.results.back().TriedAgain) << c.what;
        EXPECT_EQ(console.out.str().rfind(c.status == kExitDone ? "DONE\n" : "ERROR", 0), 0u) << c.what;
    }
}

// A station counts a device once, by its last attempt; another attempt that finds the
// device gone (its result "no device") counts it as failed, and the station goes on.
TEST(UpgradeRun, AStationCountsADeviceOnceByItsLastAttempt)
{
    Console console;
    console.repeat = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    console.settings.Attempts = 2;
    console.settings.TimeoutMs = 2000;
    console.style.Quiet = true;
    console.Device().MuteAfterPages = 2;
    FakeDevice& port = *console.machine.Ports.Find("/dev/ttyUSB0");
    OnPrepare(port, 2, [&] { console.Device().MuteAfterPages.reset(); });
    LeaveAfter(port, "X99Y", 1);
    // A second board fails, and is gone before its second attempt.
    FakeBootLoader& second = console.AddDevice("/dev/ttyUSB1");
    second.ReplyToPage[1] = ":";
    console.machine.PortList = {"/dev/ttyUSB0"};
    console.machine.Clock.Schedule(25000, [&] { console.machine.PortList = {"/dev/ttyUSB1"}; });
    LeaveAfter(*console.machine.Ports.Find("/dev/ttyUSB1"), "X44Y", 2500);
    console.interruptAt = 60000;
    EXPECT_EQ(console.Run(), kExitFailed);
    EXPECT_EQ(console.out.str(), "DONE\nERROR\n1 device upgraded, 1 failed, 0 interrupted\n");
    ASSERT_EQ(console.results.size(), 4u);
    EXPECT_EQ(console.results[3].Attempt, 2u);
    EXPECT_EQ(console.results[3].Status, kExitNoPort) << console.results[3].Message;
}

// A station stopped between two attempts on a device counts it as failed, by its last
// attempt; stopped while another attempt searches for it, the device's upgrade was cut
// short: interrupted, with a record that says so.
TEST(UpgradeRun, AStationStoppedBetweenTwoAttemptsCountsTheDeviceOnce)
{
    const struct {
        const char* when;
        VirtualClock::Ms after;  // the first attempt's end
        const char* summary;
        std::size_t results;
    } cases[] = {
        {"in the pause before the next attempt", 100, "0 devices upgraded, 1 failed, 0 interrupted", 1},
        {"while the next attempt searches", 1000, "0 devices upgraded, 0 failed, 1 interrupted", 2},
    };
    for (const auto& c : cases) {
        Console console;
        console.repeat = true;
        console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
        console.settings.Attempts = 2;
        console.settings.TimeoutMs = 2000;
        console.style.Quiet = true;
        console.Device().MuteAfterPages = 2;
        bool first = true;
        console.runEnded = [&] {
            if (!std::exchange(first, false)) return;
            console.machine.Clock.ScheduleIn(c.after, [&] { console.running->Interrupt(); });
        };
        EXPECT_EQ(console.Run(), c.results == 1 ? kExitFailed : kExitInterrupted) << c.when;
        EXPECT_EQ(console.LastLine(console.out), c.summary) << c.when;
        ASSERT_EQ(console.results.size(), c.results) << c.when;
        if (c.results == 2) {
            EXPECT_EQ(console.results[1].Message, "interrupted while searching for the device") << c.when;
        }
    }
}

// --expect-boot: a device with another boot software gets the probe and nothing else; a
// station waits for it to be taken away, as for any failed device, and never upgrades it.
TEST(UpgradeRun, ADeviceWithAnotherBootSoftwareGetsNothingButTheProbe)
{
    Console console;
    console.settings.ExpectedBoot = "1.07";
    console.Device().Identity = "<QBL2.00>";
    bool openAtTheEnd = true;
    console.runEnded = [&] { openAtTheEnd = console.machine.Ports.Find("/dev/ttyUSB0")->IsOpen(); };
    EXPECT_EQ(console.Run(), kExitWrongBoot);
    EXPECT_FALSE(openAtTheEnd);
    EXPECT_EQ(console.Device().Messages, std::vector<std::string>{"X11Y"});
    EXPECT_EQ(console.out.str(),
              "Searching for the device on /dev/ttyUSB0\nProbing /dev/ttyUSB0\n"
              "Found the device on /dev/ttyUSB0, boot software 2.00\nERROR\n");
    EXPECT_EQ(console.err.str(),
              "quillon-flash: the device on /dev/ttyUSB0 has boot software 2.00, not 1.07 as --expect-boot asks: "
              "nothing but the probe was sent to it\n"
              "quillon-flash: is it the product the image is meant for? Take it away: a station set up for one "
              "product refuses another's boot software, so that none gets an image that is not for it\n"
              "quillon-flash: if the image is meant for boot software 2.00 too, name that version with "
              "--expect-boot, or leave --expect-boot out\n");
    ASSERT_EQ(console.results.size(), 1u);
    EXPECT_EQ(RecordOf(console.results[0], "", "", "").Outcome, "wrong-boot-software");

    // The version expected: upgraded as ever.
    Console expected;
    expected.settings.ExpectedBoot = "1.07";
    expected.style.Quiet = true;
    EXPECT_EQ(expected.Run(), kExitDone);
    EXPECT_EQ(expected.Device().Pages().size(), 4u);

    // A query says so too; a device that answered without its identity is refused, since
    // its version is unknown.
    Console query;
    query.settings.ExpectedBoot = "1.07";
    query.settings.ProbeOnly = true;
    query.style.Quiet = true;
    query.Device().Identity = "<QBL2.00>";
    EXPECT_EQ(query.Run(), kExitWrongBoot);
    Console leftOver;
    leftOver.settings.ExpectedBoot = "1.07";
    leftOver.style.Quiet = true;
    leftOver.Device().Identity = ".\r<QBL1.07R";
    EXPECT_EQ(leftOver.Run(), kExitWrongBoot);
    EXPECT_EQ(leftOver.Device().Messages, std::vector<std::string>{"X11Y"});

    // A station: the refused board stays on the fixture, and is only probed.
    Console station;
    station.repeat = true;
    station.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    station.settings.ExpectedBoot = "1.07";
    station.settings.Attempts = 3;
    station.style.Quiet = true;
    station.Device().Identity = "<QBL2.00>";
    station.interruptAt = 30000;
    EXPECT_EQ(station.Run(), kExitFailed);
    EXPECT_EQ(station.out.str(), "ERROR\n0 devices upgraded, 1 failed, 0 interrupted\n");
    const std::vector<std::string>& sent = station.Device().Messages;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "X44Y"), 0);
    EXPECT_GE(std::count(sent.begin(), sent.end(), "X11Y"), 5);
    EXPECT_EQ(station.results.size(), 1u);
}

// --log: each attempt's record on a line of its own as it ends, the device's identity in
// it; runs that found no device are no device's, and leave no record.
TEST(UpgradeRun, TheLogKeepsEachAttemptsRecordAsItEnds)
{
    Console console;
    console.settings.Attempts = 2;
    console.settings.TimeoutMs = 2000;
    console.style.Quiet = true;
    const std::string path = console.files.Path("line.jsonl");
    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    console.keeping.Log = log.get();
    console.keeping.Record = [](const RunResult& result) { return RecordOf(result, "", "", "", "A1B2C3"); };
    // What the log held when each run's end was told on: its record is there already.
    std::vector<std::size_t> keptBefore;
    console.runEnded = [&] { keptBefore.push_back(ReadStationLog(path).Records.size()); };
    console.Device().MuteAfterPages = 2;
    OnPrepare(*console.machine.Ports.Find("/dev/ttyUSB0"), 2, [&] { console.Device().MuteAfterPages.reset(); });
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(keptBefore, (std::vector<std::size_t>{1, 2}));
    const StationLogRead read = ReadStationLog(path);
    ASSERT_EQ(read.Records.size(), 2u);
    EXPECT_EQ(read.Records[0]["outcome"], "device-stopped-answering");
    EXPECT_EQ(read.Records[0]["final"], false);
    EXPECT_EQ(read.Records[1]["outcome"], "done");
    EXPECT_EQ(read.Records[1]["attempt"], 2);
    EXPECT_EQ(read.Records[1]["usb_serial"], "A1B2C3");
    EXPECT_EQ(read.Records[1]["port"], "/dev/ttyUSB0");

    Console nobody;
    nobody.style.Quiet = true;
    nobody.Device().AnswerProbe = false;
    nobody.keeping = console.keeping;
    EXPECT_EQ(nobody.Run(), kExitNoDevice);
    EXPECT_EQ(ReadStationLog(path).Records.size(), 2u);
}

// A log that cannot be written: said once, plainly; no port takes another device, while
// an upgrade under way on another ends as it will, its result printed; status 9.
TEST(UpgradeRun, AStationWhoseLogCannotBeWrittenTakesNoMoreDevices)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    Console console;
    console.repeat = true;
    console.style.Gang = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open("/dev/full", error);
    ASSERT_TRUE(log) << error;
    console.keeping.Log = log.get();
    console.keeping.Record = [](const RunResult& result) { return RecordOf(result, "", "", ""); };
    console.AddDevice("/dev/ttyUSB1").ReplyDelay = 600;     // still sending when the first ends
    console.AddDevice("/dev/ttyUSB2").AnswerProbe = false;  // searching for its first board
    console.interruptAt = 100000;                           // not needed: it ends by itself
    EXPECT_EQ(console.Run(console.Gang({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"})), kExitLogFailed);
    EXPECT_LT(console.endedAt, 100000u);
    EXPECT_EQ(console.out.str(),
              "/dev/ttyUSB0: DONE, 4 pages in 0:06\n/dev/ttyUSB1: DONE, 4 pages in 0:08\n"
              "2 devices upgraded, 0 failed, 0 interrupted\n");
    EXPECT_EQ(console.err.str(),
              "quillon-flash: cannot write to the log \"/dev/full\": No space left on device\n"
              "quillon-flash: no more devices are taken, and the result above is not in the log: make room on the "
              "log's disk or name another file with --log, then start again\n");
    for (const auto& port : {"/dev/ttyUSB0", "/dev/ttyUSB1"}) {
        const std::vector<std::string>& sent = console.Device(port).Messages;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "X11Y"), 1) << port << ": not watched";
    }
}

// The device a station waits to see taken away is the one its run ended on: a board
// swapped while the record is written (the disk may take its time) is a new board.
TEST(UpgradeRun, ABoardSwappedWhileItsRecordIsWrittenIsANewBoard)
{
    Console console;
    console.repeat = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    console.style.Quiet = true;
    int generation = 1;
    console.settings.DeviceOf = [&](const std::string& port) { return port + " #" + std::to_string(generation); };
    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open(console.files.Path("line.jsonl"), error);
    ASSERT_TRUE(log) << error;
    console.keeping.Log = log.get();
    console.keeping.Record = [&](const RunResult& result) {
        if (generation == 1) ++generation;  // the next board is put on the fixture meanwhile
        return RecordOf(result, "", "", "");
    };
    console.interruptAt = 30000;
    EXPECT_EQ(console.Run(), kExitDone);
    const std::vector<std::string>& sent = console.Device().Messages;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "X44Y"), 2);
    EXPECT_EQ(console.LastLine(console.out), "2 devices upgraded, 0 failed, 0 interrupted");
}

// A station started again on its log counts the devices recorded before, and says so.
TEST(UpgradeRun, AStationStartedAgainCountsTheDevicesItsLogHolds)
{
    Console console;
    console.repeat = true;
    console.settings.WaitSeconds = std::numeric_limits<double>::infinity();
    console.style.Quiet = true;
    LeaveAfter(*console.machine.Ports.Find("/dev/ttyUSB0"), "X99Y", 1);
    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open(console.files.Path("line.jsonl"), error);
    ASSERT_TRUE(log) << error;
    console.keeping.Log = log.get();
    console.keeping.Record = [](const RunResult& result) { return RecordOf(result, "", "", ""); };
    console.keeping.Before.Upgraded = 3;
    console.keeping.Before.Failed = 1;
    console.interruptAt = 20000;
    EXPECT_EQ(console.Run(), kExitDone);
    EXPECT_EQ(console.LastLine(console.out), "4 devices upgraded, 1 failed, 0 interrupted (4 of them recorded in " +
                                                 log->Path() + " before this start)");
}

}  // namespace
}  // namespace quillon::test
