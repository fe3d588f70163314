// What quillon-flash tells about ports, on given facts: --list-ports on a fake machine
// (the system's consoles marked as the platform marks them), the ports a --port list
// chooses, and the advice when a port cannot be used or a run fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "flash/ExitStatus.h"
#include "flash/PortChoice.h"

namespace quillon::test {
namespace {

// The base record of these tests: others copy it and flip single fields, so a changed value here
// reaches NotInGroup, the held port and the advice tables at once. User, owner and group names
// appear word for word in the expected texts. Fields not set here, such as IsDevice,
// GroupListsUser and Holders, keep the defaults of PortAccess, and some cases below set them to
// get another answer.
PortAccess Allowed()
{
    PortAccess access;
    access.Exists = true;
    access.MayOpen = true;
    access.User = "alice";
    access.Owner = "root";
    access.Group = "dialout";
    access.GroupMayOpen = true;
    access.InGroup = true;
    return access;
}

// Clears MayOpen together with InGroup but leaves GroupMayOpen set, so joining the group is still
// the way in and the advice can name it. With GroupMayOpen cleared as well, the advice must name
// the owner instead, as the "owner only" case shows.
PortAccess NotInGroup()
{
    PortAccess access = Allowed();
    access.MayOpen = false;
    access.InGroup = false;
    return access;
}

// A machine with two adapters and two built-in UARTs, listed out of order; the platform
// marks the kernel's console, ttyS1, as a port the search leaves out.
struct FakeMachine {
    // ttyUSB10 stands before ttyUSB2 on purpose: compared as plain text, "10" would come before
    // "2", while the listing must give ttyUSB2 first. The two adapters share vendor and product
    // id, so a selector needs the serial number to tell them apart.
    std::vector<PortDescription> ports = {
        {"/dev/ttyS1", {}, {}, "", "", "", "the kernel's console"},
        {"/dev/ttyUSB10", 0x0403, 0x6001, "FTDI", "FT232R USB UART", "A10", ""},
        {"/dev/ttyS0", {}, {}, "", "", "", ""},
        {"/dev/ttyUSB2", 0x0403, 0x6001, "FTDI", "FT232R USB UART", "A2", ""},
    };
    std::map<std::string, std::string> byId = {
        {"/dev/ttyUSB2", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A2-if00-port0"},
        {"/dev/ttyUSB10", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10-if00-port0"},
    };
    // A port missing from this map gets a default PortAccess, which the listing shows as a port
    // that does not exist; /dev/pts/7 relies on that below.
    std::map<std::string, PortAccess> access = {{"/dev/ttyUSB2", Allowed()},
                                                {"/dev/ttyUSB10", Allowed()},
                                                {"/dev/ttyS0", NotInGroup()},
                                                {"/dev/ttyS1", Allowed()}};
    PortThieves thieves;
    // Links and the devices they lead to (names only: nothing is made on disk); every
    // other name stands for itself.
    std::map<std::string, std::string> links = {
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A2-if00-port0", "/dev/ttyUSB2"},
        {"/dev/fixture-1", "/dev/ttyUSB2"},
    };

    // The functions capture this machine by pointer and look things up when called. The machine
    // must therefore outlive the facts and stay where it is, and a change made after Facts(), to
    // the thieves for instance, is seen by facts already handed out. Windows is left at its
    // default, which the tests here use as the non-Windows case.
    MachineFacts Facts()
    {
        MachineFacts facts;
        facts.ByIdName = [this](const std::string& port) { return byId.count(port) ? byId.at(port) : ""; };
        facts.Access = [this](const std::string& port) { return access.count(port) ? access.at(port) : PortAccess{}; };
        facts.Thieves = [this] { return thieves; };
        // Two names mean one device when this gives the same result for both: /dev/fixture-1 and
        // the A2 by-id link both give /dev/ttyUSB2, and so does /dev/ttyUSB2 itself, which has no
        // entry and is returned unchanged.
        facts.Identity = [this](const std::string& port) { return links.count(port) ? links.at(port) : port; };
        return facts;
    }
};

// Keeps the two streams apart, so a test can tell the list itself from the notes and errors that
// must not be mixed into it.
struct Listing {
    int status;
    std::string out;
    std::string err;
};

// With no names given, ListPorts goes through the whole machine; with names, through what they
// choose. The facts are made anew for each call, and the ports are passed as they are at that
// moment, so a test may alter the machine between two listings.
Listing List(FakeMachine& machine, const std::vector<std::string>& named = {})
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = ListPorts(named, machine.ports, machine.Facts(), out, err);
    return {status, out.str(), err.str()};
}

// The order expected is the adapters by number, then the built-in UART, and last the port the
// search leaves out, although that one comes first in the machine's own list.
TEST(PortFacts, ListPortsPrintsEveryPortInProbingOrderWithItsNamesIdsAndAccess)
{
    FakeMachine machine;
    const Listing listing = List(machine);
    EXPECT_EQ(listing.status, kExitDone);
    // Fields are set apart by two spaces, and ids are printed as four hex digits, so 0x0403
    // becomes 0403. ttyS0 has no USB ids and its line goes straight from the name to its access.
    // ttyS1 may be opened and still carries its mark: being left out of the search says nothing
    // about permission.
    EXPECT_EQ(listing.out,
              "/dev/ttyUSB2  by-id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A2-if00-port0  usb=0403:6001  "
              "manufacturer=\"FTDI\"  product=\"FT232R USB UART\"  serial=A2  access=yes\n"
              "/dev/ttyUSB10  by-id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10-if00-port0  usb=0403:6001  "
              "manufacturer=\"FTDI\"  product=\"FT232R USB UART\"  serial=A10  access=yes\n"
              "/dev/ttyS0  access=no (group dialout may use it; user alice is not in that group: sudo usermod -aG "
              "dialout alice, then log out and in again)\n"
              "/dev/ttyS1  access=yes  console=\"the kernel's console\" (the search leaves it out; --port /dev/ttyS1 "
              "probes it)\n");
    EXPECT_EQ(listing.err, "");
}

TEST(PortFacts, ListPortsWithPortsNamedListsWhatTheyChooseAndNotesThieves)
{
    FakeMachine machine;
    machine.thieves.ModemManager = true;
    // The serial number A10 picks one of two adapters that otherwise match alike. /dev/pts/7 is
    // not among the machine's ports, but a path named outright is listed all the same, and its not
    // existing does not change the exit status.
    Listing listing = List(machine, {"usb:0403:6001:A10", "/dev/pts/7"});
    EXPECT_EQ(listing.status, kExitDone);
    // Cutting at the first double space leaves the name that opens the first line, which proves
    // that the selector came out as ttyUSB10 and not as ttyUSB2.
    EXPECT_EQ(listing.out.substr(0, listing.out.find("  ")), "/dev/ttyUSB10");
    // The leading line break pins this as a whole line after the first, so the order of the names
    // given is kept.
    EXPECT_NE(listing.out.find("\n/dev/pts/7  access=no (it does not exist)\n"), std::string::npos) << listing.out;
    // A console named is probed: no mark.
    EXPECT_EQ(List(machine, {"/dev/ttyS1"}).out, "/dev/ttyS1  access=yes\n");
    // rfind with position 0 can match at the very start and nowhere else, so this is a "begins
    // with" test; the rest of the note may change without breaking it.
    EXPECT_EQ(listing.err.rfind("quillon-flash: ModemManager is running", 0), 0u) << listing.err;

    // ModemManager stays set from above. The listing now fails, and the note on a thief must still
    // be told: a port that has disappeared because of one is just when a user needs it. The two
    // texts are searched for separately, so their order is not pinned.
    machine.thieves.Brltty = true;
    listing = List(machine, {"usb:1a86:7523"});
    EXPECT_EQ(listing.status, kExitNoPort);
    EXPECT_EQ(listing.out, "");
    EXPECT_NE(listing.err.find("no USB adapter matches usb:1a86:7523\n"), std::string::npos) << listing.err;
    EXPECT_NE(listing.err.find("brltty is running"), std::string::npos) << listing.err;

    // Without any port, a plain listing ends with the same status as a selector that matches
    // nothing.
    machine.ports.clear();
    EXPECT_EQ(List(machine).status, kExitNoPort);
}

// One device, one run: a port named twice, under one name or under two (a link and its
// target, a usb: selector and a by-id link), keeps the name given first.
TEST(PortFacts, PortsNamedOnTheCommandLineAreProbedOnceInTheirOrder)
{
    FakeMachine machine;
    const auto identity = machine.Facts().Identity;
    // Traced through: ttyS0 is kept; fixture-1 leads to ttyUSB2 and is kept under its own name;
    // the selector matches ttyUSB2, already taken, and ttyUSB10, which is new; ttyUSB2 and its
    // by-id link are taken already; /dev/pts/3 is kept though the machine does not list it; the
    // second ttyS0 is dropped. Four ports remain of seven names.
    const PortChoice choice =
        ChoosePorts({"/dev/ttyS0", "/dev/fixture-1", "usb:0403:6001", "/dev/ttyUSB2",
                     "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A2-if00-port0", "/dev/pts/3", "/dev/ttyS0"},
                    machine.ports, identity);
    EXPECT_EQ(choice.Error, "");
    EXPECT_EQ(choice.Ports, (std::vector<std::string>{"/dev/ttyS0", "/dev/fixture-1", "/dev/ttyUSB10", "/dev/pts/3"}));
    // Each pair holds the name dropped and the name kept for that device. ttyUSB2 appears twice
    // because it was met twice, once through the selector and once by name. The repeated ttyS0
    // leaves no pair, since both times it was the same name.
    EXPECT_EQ(choice.SameDevice, (std::vector<std::pair<std::string, std::string>>{
                                     {"/dev/ttyUSB2", "/dev/fixture-1"},
                                     {"/dev/ttyUSB2", "/dev/fixture-1"},
                                     {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A2-if00-port0", "/dev/fixture-1"}}));
    EXPECT_EQ(ChoosePorts({"usb:0403:6015"}, machine.ports, identity).Error, "no USB adapter matches usb:0403:6015");
}

// Each row goes through two functions: OpenFailureAdvice, for a port that failed to open, and
// AccessText, for the listing. Reading the two texts side by side shows where they differ: a held
// port or a plain file has access "yes" and yet gets advice.
TEST(PortFacts, EveryReasonAPortCannotBeOpenedHasItsAccessTextAndAdviceAUserCanActOn)
{
    // Nothing is set: a default record stands for a port that does not exist.
    PortAccess missing;
    // Membership of the group would not help here, so the advice must not send the user to
    // usermod.
    PortAccess mode600 = NotInGroup();
    mode600.GroupMayOpen = false;
    // Differs from NotInGroup in one flag: the group lists the user, but the running login does
    // not have the group yet. A new login is what is needed, not another usermod.
    PortAccess addedNotYetEffective = NotInGroup();
    addedNotYetEffective.GroupListsUser = true;
    PortAccess held = Allowed();
    held.Holders = {"minicom (pid 4711)"};
    PortAccess notADevice = Allowed();
    notADevice.IsDevice = false;
    PortThieves modemManager;
    modemManager.ModemManager = true;
    PortThieves brltty;
    brltty.Brltty = true;

    // The advice is compared as a whole, so the number of lines and their order count: the cause
    // first, a running thief after it. The last case has neither a holder nor a lack of
    // permission, and so ends at "another program" without a name.
    const struct {
        const char* what;
        PortAccess access;
        PortThieves thieves;
        std::vector<std::string> advice;
        const char* accessText;  // as --list-ports shows it
    } cases[] = {
        {"missing",
         missing,
         brltty,
         {"/dev/ttyUSB0 does not exist: is the device plugged in? \"quillon-flash --list-ports\" lists the serial "
          "ports",
          "brltty is running: it claims some USB serial adapters as braille displays, and their port disappears; "
          "remove it with \"sudo apt remove brltty\" unless a braille display is used"},
         "no (it does not exist)"},
        {"not in the group",
         NotInGroup(),
         {},
         {"user alice has no permission to use /dev/ttyUSB0: membership of group dialout grants it; sudo usermod -aG "
          "dialout alice, then log out and in again"},
         "no (group dialout may use it; user alice is not in that group: sudo usermod -aG dialout alice, then log "
         "out and in again)"},
        {"added, not logged in again",
         addedNotYetEffective,
         {},
         {"user alice is in group dialout, which may use /dev/ttyUSB0, but this login started before: log out and "
          "in again (or run \"newgrp dialout\")"},
         "no (group dialout may use it; user alice joined that group after this login began: log out and in "
         "again)"},
        {"owner only",
         mode600,
         {},
         {"user alice has no permission to read and write /dev/ttyUSB0: only its owner, user root, has"},
         "no (only its owner, user root, may use it; group dialout may not, and user alice is not in it)"},
        {"a file, not a device",
         notADevice,
         {},
         {"name the port the device is on; \"quillon-flash --list-ports\" lists the serial ports"},
         "yes"},
        {"held by a program",
         held,
         {},
         {"/dev/ttyUSB0 is held by another program: minicom (pid 4711); close it first"},
         "yes"},
        {"held, holder unknown, ModemManager running",
         Allowed(),
         modemManager,
         {"/dev/ttyUSB0 is held by another program (perhaps of another user); close it first",
          "ModemManager is running: it sends its own commands to new serial ports and may hold them; stop it with "
          "\"sudo systemctl stop ModemManager\" (\"sudo systemctl disable ModemManager\" keeps it off)"},
         "yes"},
    };
    for (const auto& c : cases) {
        // The error number is EACCES in all rows, even for the missing port, so it is the access
        // record and the thieves that choose the advice here.
        EXPECT_EQ(OpenFailureAdvice("/dev/ttyUSB0", EACCES, c.access, c.thieves), c.advice) << c.what;
        EXPECT_EQ(AccessText(c.access), c.accessText) << c.what;
    }
    // A character device that is no terminal (/dev/null) is no serial port, whoever holds it.
    PortAccess null = held;
    // The record still describes a device that may be opened and is held, as in the "held by a
    // program" case. ENOTTY must win over it, or the user would be told to close two programs that
    // have nothing to do with the failure.
    null.Holders = {"bash (pid 1)", "cron (pid 2)"};
    EXPECT_EQ(OpenFailureAdvice("/dev/null", ENOTTY, null, {}),
              (std::vector<std::string>{
                  "name the port the device is on; \"quillon-flash --list-ports\" lists the serial ports"}));
}

// Builds the result of a run that ended badly. The status follows from the ending, with
// kExitFailed where ExitStatusOf gives none. Failure and LeftOut stay at their defaults; a test
// that needs them fills them in afterwards.
RunResult Failed(RunEnding ending, const std::string& port, std::uint32_t pagesSent = 0)
{
    RunResult result;
    result.Ending = ending;
    result.Status = ExitStatusOf(ending).value_or(kExitFailed);
    result.Port = port;
    // The advice for a silent device quotes this rate, so the expected text below changes with it.
    result.BaudRate = 9600;
    result.Figures.PagesSent = pagesSent;
    return result;
}

// ModemManager runs throughout, which shows where it is worth a mention: the exact comparisons for
// no port, for a page unanswered and for a fault leave it out, while the silent device's advice
// ends with it.
TEST(PortFacts, AdviceForARunPicksTheCaseByHowItEnded)
{
    FakeMachine machine;
    machine.thieves.ModemManager = true;
    const MachineFacts facts = machine.Facts();
    // ttyS0 is the port whose access record lacks the group, so this checks that AdviceFor looks
    // up the access of the run's port and passes it on. Just the first line is compared; what
    // follows it is not pinned here.
    RunResult refused = Failed(RunEnding::PortUnavailable, "/dev/ttyS0");
    refused.Failure = PortFault{PortOperation::Open, "/dev/ttyS0", EACCES, "Permission denied"};
    EXPECT_EQ(AdviceFor(refused, facts).front(),
              "user alice has no permission to use /dev/ttyS0: membership of group dialout grants it; sudo usermod "
              "-aG dialout alice, then log out and in again");
    // No port was found, so the result has no port name and no failure; the advice is made from
    // the list of ports left out.
    RunResult noPort = Failed(RunEnding::NoPort, "");
    noPort.LeftOut = {{"/dev/ttyS1", "the kernel's console"}};
    EXPECT_EQ(AdviceFor(noPort, facts),
              (std::vector<std::string>{
                  "is the device's adapter plugged in? \"quillon-flash --list-ports\" lists the serial ports",
                  "to probe /dev/ttyS1 all the same, name it: --port /dev/ttyS1"}));
    // Every port left out has its line, in the order listed.
    noPort.LeftOut = {{"/dev/ttyS0", "the kernel's console"}, {"/dev/ttyAMA0", "a login terminal"}};
    EXPECT_EQ(AdviceFor(noPort, facts),
              (std::vector<std::string>{
                  "is the device's adapter plugged in? \"quillon-flash --list-ports\" lists the serial ports",
                  "to probe /dev/ttyS0 all the same, name it: --port /dev/ttyS0",
                  "to probe /dev/ttyAMA0 all the same, name it: --port /dev/ttyAMA0"}));
    // The commonest failure: what to look at, the rate the probe went at, ModemManager last.
    const std::vector<std::string> silent = AdviceFor(Failed(RunEnding::NoAnswer, "/dev/ttyUSB2"), facts);
    // An assertion that ends the test, because the lines below index into the list. The second
    // line, silent[1], is counted but its text is not checked.
    ASSERT_EQ(silent.size(), 5u);
    EXPECT_EQ(silent[0], "is the device powered, and in its boot mode? Only its boot software answers the probe");
    EXPECT_EQ(silent[2],
              "the probe went at 9600 bit/s: if the device's boot software uses another rate, give it after the file "
              "(1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)");
    EXPECT_EQ(silent[3], "is the device on another port? \"quillon-flash --list-ports\" lists the serial ports");
    EXPECT_EQ(silent[4].rfind("ModemManager is running", 0), 0u);
    // A transfer cut short leaves a partial image behind.
    EXPECT_EQ(AdviceFor(Failed(RunEnding::PageUnanswered, "/dev/ttyUSB2", 7), facts),
              (std::vector<std::string>{
                  "check the device's power and its cable; it holds a partial image: upgrade it again"}));
    // No page had been sent here, unlike the seven above, and the line expected speaks of starting
    // again without calling what the device holds a partial image.
    EXPECT_EQ(AdviceFor(Failed(RunEnding::PortFailure, "/dev/ttyUSB2", 0), facts).front(),
              "the device may have gone away (unplugged, reset or without power): check its cable and its power; "
              "then start the upgrade again");
    // A fault gets no advice at all, not even the note on ModemManager.
    EXPECT_TRUE(AdviceFor(Failed(RunEnding::Fault, "/dev/ttyUSB2"), facts).empty());
}

// On Windows the ports are the registry's COM names: nothing to say of access before a
// port is opened, and what to do is told in Windows' terms from Windows' error numbers.
TEST(PortFacts, OnWindowsThePortsAreListedAndAdvisedInWindowsTerms)
{
    // Made by hand rather than from FakeMachine, whose names and access records are those of a
    // Linux machine.
    MachineFacts facts;
    facts.Windows = true;
    facts.ByIdName = [](const std::string&) { return std::string(); };
    facts.Access = [](const std::string&) {
        PortAccess access;
        // Marks the access as unknown rather than refused. The listing then drops the access field
        // altogether, where a default record with Known left alone would read as a port that does
        // not exist.
        access.Known = false;
        return access;
    };
    facts.Thieves = [] { return PortThieves{}; };
    facts.Identity = [](const std::string& port) { return port; };
    std::ostringstream out;
    std::ostringstream err;
    // A Bluetooth port, which the platform marks as one the search leaves out, is told as one.
    PortDescription bluetooth{
        "COM4", {}, {}, "Microsoft", "Standard Serial over Bluetooth link", "", "a Bluetooth serial port"};
    // The kind chooses the word in front of the reason: "bluetooth=" here, while ttyS1 above,
    // which sets no kind, is shown with "console=".
    bluetooth.LeftOutAs = PortDescription::LeftOutKind::Bluetooth;
    const std::vector<PortDescription> machine{bluetooth,
                                               {"COM3", 0x0403, 0x6001, "FTDI", "USB Serial Port", "A9", ""}};
    EXPECT_EQ(ListPorts({}, machine, facts, out, err), kExitDone);
    EXPECT_EQ(out.str(),
              "COM3  usb=0403:6001  manufacturer=\"FTDI\"  product=\"USB Serial Port\"  serial=A9\n"
              "COM4  manufacturer=\"Microsoft\"  product=\"Standard Serial over Bluetooth link\"  "
              "bluetooth=\"a Bluetooth serial port\" (the search leaves it out; --port COM4 probes it)\n");
    // Takes the marked ports alone, as pairs of name and reason: COM3 is not among them.
    EXPECT_EQ(LeftOutOf(machine), (std::vector<LeftOutPort>{{"COM4", "a Bluetooth serial port"}}));

    // Two different error numbers lead to "held by another program", since Windows reports a busy
    // port either way. The last row stands for a number without a case of its own and gets the
    // general advice on adapter and driver.
    const struct {
        int errorCode;
        const char* begins;
    } refusals[] = {
        {windows_error::kFileNotFound,
         "COM9 does not exist: is the device's adapter plugged in, and its driver "
         "installed? Device Manager lists the serial ports under \"Ports (COM & LPT)\""},
        {windows_error::kAccessDenied, "COM9 is held by another program"},
        {windows_error::kSharingViolation, "COM9 is held by another program"},
        {31, "unplug the adapter of COM9 and plug it in again; Device Manager shows whether its driver works"},
    };
    for (const auto& c : refusals) {
        RunResult refused = Failed(RunEnding::PortUnavailable, "COM9");
        refused.Failure = PortFault{PortOperation::Open, "COM9", c.errorCode, "..."};
        const std::vector<std::string> advice = AdviceFor(refused, facts);
        // One line per refusal: with access unknown and no thieves there is nothing to add. The
        // assertion also guards the call to front(), which must not be made on an empty list.
        ASSERT_EQ(advice.size(), 1u) << c.errorCode;
        EXPECT_EQ(advice.front().rfind(c.begins, 0), 0u) << advice.front();
    }
    EXPECT_EQ(AdviceFor(Failed(RunEnding::NoPort, ""), facts),
              (std::vector<std::string>{"is the device's adapter plugged in, and its driver installed? Device Manager "
                                        "lists the serial ports under \"Ports (COM & LPT)\""}));
    // The only port a Bluetooth one: how to probe it all the same.
    RunResult onlyBluetooth = Failed(RunEnding::NoPort, "");
    // Filled through LeftOutOf from the port's description, so the test follows the mark from the
    // port list to the advice that names COM4.
    onlyBluetooth.LeftOut = LeftOutOf({bluetooth});
    EXPECT_EQ(AdviceFor(onlyBluetooth, facts),
              (std::vector<std::string>{"is the device's adapter plugged in, and its driver installed? Device Manager "
                                        "lists the serial ports under \"Ports (COM & LPT)\"",
                                        "to probe COM4 all the same, name it: --port COM4"}));
}

// A port that could not be opened does not exist: on Windows as its error number says
// (Windows cannot tell beforehand), elsewhere as the machine's facts say.
TEST(PortFacts, APortThatCouldNotBeOpenedDoesNotExistAsTheMachineTellsIt)
{
    FakeMachine machine;
    MachineFacts linux = machine.Facts();
    MachineFacts windows = machine.Facts();
    windows.Windows = true;
    // Claims that the port exists while marking the access as unknown. A Windows row can therefore
    // come out as missing by its error number alone, and a change that asked the access record
    // instead would fail here.
    windows.Access = [](const std::string&) {
        PortAccess access;
        access.Known = false;
        access.Exists = true;
        return access;
    };
    // The two Read rows carry the same codes and ports as Open rows that count as missing, so the
    // operation alone makes the difference. For /dev/pts/7 this holds even though the fake machine
    // knows no such device.
    const struct {
        bool onWindows;
        PortFault failure;
        bool missing;
    } cases[] = {
        {false, {PortOperation::Open, "/dev/pts/7", ENOENT, ""}, true},  // the fake machine has no such device
        {false, {PortOperation::Open, "/dev/ttyS0", EACCES, ""}, false},
        {true, {PortOperation::Open, "COM3", windows_error::kFileNotFound, ""}, true},
        {true, {PortOperation::Open, "COM3", windows_error::kPathNotFound, ""}, true},
        {true, {PortOperation::Open, "COM3", windows_error::kAccessDenied, ""}, false},
        {true, {PortOperation::Open, "COM3", 31, ""}, false},
        // A server's port is no device of this machine; a port that failed in use existed.
        {false, {PortOperation::Open, "rfc2217://station:4001", ENOENT, ""}, false},
        {true, {PortOperation::Open, "tcp://station:4001", windows_error::kFileNotFound, ""}, false},
        {false, {PortOperation::Read, "/dev/pts/7", ENOENT, ""}, false},
        {true, {PortOperation::Read, "COM3", windows_error::kFileNotFound, ""}, false},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the comparison below shows just two truth
        // values.
        SCOPED_TRACE(c.failure.Port + " " + std::to_string(c.failure.ErrorCode));
        EXPECT_EQ(PortMissing(c.failure, c.onWindows ? windows : linux), c.missing);
    }
}

// A port on another machine is no path: no access check, no by-id name, no advice about
// device files; what to do names the server instead.
TEST(PortFacts, ANetworkPortIsListedAndAdvisedAsAServersPort)
{
    FakeMachine machine;
    // Runs on this machine, so it cannot be what keeps a server's port from working: none of the
    // advice expected below mentions it.
    machine.thieves.ModemManager = true;
    MachineFacts facts = machine.Facts();
    facts.Access = [](const std::string& port) {
        ADD_FAILURE() << "access looked up for " << port;
        return PortAccess{};
    };
    facts.ByIdName = [](const std::string& port) {
        ADD_FAILURE() << "by-id name looked up for " << port;
        return std::string();
    };
    std::ostringstream out;
    std::ostringstream err;
    // The names given are listed in their order and without the machine's own ports. Nothing has
    // been connected to at this point: the kind of port is read from the scheme in front of the
    // name.
    EXPECT_EQ(ListPorts({"rfc2217://[::1]:4000", "tcp://station:23"}, machine.ports, facts, out, err), kExitDone);
    EXPECT_EQ(out.str(),
              "rfc2217://[::1]:4000  network=rfc2217\ntcp://station:23  network=raw (the server's line settings)\n");

    // The failure has a default, so rows about runs that ended after the port was opened can leave
    // it out.
    struct Case {
        RunEnding ending;
        const char* port;
        std::vector<std::string> advice;
        std::optional<PortFault> failure = std::nullopt;
    };
    // Shared by the two rows in which the server took the connection but not the offer. The
    // address keeps its brackets where a port number follows, "[::1]:4000", while the accepter
    // takes the number alone.
    const std::string noRfc2217 =
        "[::1]:4000 speaks no RFC 2217: if ser2net serves it raw (accepter: tcp,4000), name it tcp://[::1]:4000 to use "
        "the server's line settings, or serve it with the accepter telnet(rfc2217),tcp,4000 to send them along";
    // ETIMEDOUT appears twice with different advice: without a kind it means that no connection
    // was made, so the server is to be checked; with NoSerialPortControl the server was reached,
    // and another name or accepter is the remedy. The kind, not the error number, must decide.
    const Case cases[] = {
        {RunEnding::PortUnavailable,
         "rfc2217://[::1]:4000",
         {"check that the server (ser2net) on ::1 runs and serves the device's port on TCP port 4000, and that this "
          "machine can reach it"},
         PortFault{PortOperation::Open, "rfc2217://[::1]:4000", ECONNREFUSED, "cannot connect to [::1]:4000: ..."}},
        {RunEnding::PortUnavailable,
         "rfc2217://[::1]:4000",
         {"check that the server (ser2net) on ::1 runs and serves the device's port on TCP port 4000, and that this "
          "machine can reach it"},
         PortFault{PortOperation::Open, "rfc2217://[::1]:4000", ETIMEDOUT,
                   "cannot connect to [::1]:4000: no answer within 5 s"}},
        // The connection made, the offer of RFC 2217 refused or never answered: a port served raw.
        {RunEnding::PortUnavailable,
         "rfc2217://[::1]:4000",
         {noRfc2217},
         PortFault{PortOperation::Open, "rfc2217://[::1]:4000", ETIMEDOUT, "[::1]:4000 took the connection but ...",
                   PortFailureKind::NoSerialPortControl}},
        {RunEnding::PortUnavailable,
         "rfc2217://[::1]:4000",
         {noRfc2217},
         PortFault{PortOperation::Open, "rfc2217://[::1]:4000", EPROTONOSUPPORT, "[::1]:4000 does not offer ...",
                   PortFailureKind::NoSerialPortControl}},
        {RunEnding::NoAnswer,
         "rfc2217://station:23",
         {"is the device on the port that the server (ser2net) on station serves?"}},
        {RunEnding::NoAnswer,
         "tcp://station:23",
         {"is the device on the port that the server (ser2net) on station serves? A tcp:// port uses the server's "
          "line settings: they must match the device's rate"}},
        {RunEnding::PortFailure,
         "tcp://station:23",
         {"the connection to station:23 dropped: check that the server (ser2net) on station still runs and that the "
          "network reaches it, then start again"}},
        {RunEnding::Fault, "tcp://station:23", {}},
    };
    for (const Case& c : cases) {
        RunResult result = Failed(c.ending, c.port);
        result.Failure = c.failure;
        // The ending is cast because a scoped enum has no stream output of its own.
        EXPECT_EQ(AdviceFor(result, facts), c.advice) << static_cast<int>(c.ending) << " " << c.port;
    }
}

// The device must match in full: ttyACM0 finds the second link, not simply the first, and ttyUSB0
// must not be taken for ttyUSB1. The links come with their targets already resolved, so no disk is
// read.
TEST(PortFacts, ByIdNameIsTheLinkThatLeadsToTheDevice)
{
    const std::vector<ByIdLink> links = {{"/dev/serial/by-id/usb-A-if00", "/dev/ttyUSB1"},
                                         {"/dev/serial/by-id/usb-B-if00", "/dev/ttyACM0"}};
    EXPECT_EQ(ByIdNameOf("/dev/ttyACM0", links), "/dev/serial/by-id/usb-B-if00");
    EXPECT_EQ(ByIdNameOf("/dev/ttyUSB0", links), "");
}

}  // namespace
}  // namespace quillon::test
