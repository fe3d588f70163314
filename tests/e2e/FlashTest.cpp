// quillon-flash against quillon-devsim on pseudo-terminals: real processes, real lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr int kRunLimitMs = 60000;

class Flash : public ::testing::Test {
protected:
    TempFolder folder{"quillon-flash-test"};
    std::string image;

    void SetUp() override
    {
        auto made = RunProcess(kHexgen, {"--bytes", "65536", "--seed", "3"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
    }

    std::string Path(const std::string& name) const { return folder.Path(name); }
};

// The data bytes of an Intel HEX text by address, read here line by line on their own
// (data and extended linear address records), so that the test does not lean on the
// tool's own reading of the format.
std::map<std::uint32_t, std::uint8_t> DataBytes(const std::string& hex)
{
    const auto value = [](const std::string& line, std::size_t at, std::size_t digits) {
        return static_cast<std::uint32_t>(std::stoul(line.substr(at, digits), nullptr, 16));
    };
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t base = 0;
    for (std::string line : Lines(hex)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 11 || line[0] != ':') continue;
        const std::uint32_t count = value(line, 1, 2), offset = value(line, 3, 4), type = value(line, 7, 2);
        if (type == 4) base = value(line, 9, 4) << 16;
        if (type != 0) continue;
        for (std::uint32_t k = 0; k < count; ++k)
            bytes[base + offset + k] = static_cast<std::uint8_t>(value(line, 9 + 2 * k, 2));
    }
    return bytes;
}

// An image that ends in a partly filled page: 253 whole pages and 232 bytes.
TEST_F(Flash, UpgradesAnImageEndingInAPartPageExactlyAsTheDryRunShows)
{
    constexpr std::uint32_t kBytes = 65000;
    const auto made = RunProcess(kHexgen, {"--bytes", std::to_string(kBytes), "--seed", "5"}, kPatienceMs);
    ASSERT_EQ(made.ExitStatus, 0);
    const std::string partPage = folder.Write("part-page.hex", made.Out);
    DevsimProcess device(kDevsim,
                         {"--log", Path("device.log"), "--image", Path("received.hex"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());

    const auto run = RunProcess(kFlash, {"--port", device.Path(), partPage}, kRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    std::vector<std::string> printed{"Searching for the device on PORT", "Probing PORT",
                                     "Found the device on PORT, boot software 1.07"};
    for (int tenth = 1; tenth <= 10; ++tenth) {
        const int pages = (254 * tenth + 9) / 10;  // the first page count that reaches the tenth
        printed.push_back("Sent " + std::to_string(tenth * 10) + " %: " + std::to_string(pages) + " of 254 pages");
    }
    printed.insert(printed.end(), {"Upgraded PORT, boot software 1.07: 254 pages, 63.5 KiB in M:SS at R/s", "DONE"});
    EXPECT_EQ(Lines(Normalised(run.Out, {{device.Path(), "PORT"}})), printed);
    EXPECT_EQ(run.Err, "");
    ASSERT_EQ(device.WaitForExit(), 0);

    const auto dry = RunProcess(kFlash, {"--dry-run", partPage}, kRunLimitMs);
    ASSERT_EQ(dry.ExitStatus, 0) << dry.Err;
    const auto pages = Lines(dry.Out);
    ASSERT_EQ(pages.size(), 254u);
    std::vector<std::string> expected{"X11Y", "X44Y"};
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(Lines(ReadFile(Path("device.log"))), expected);

    // What the device stored gives the very same pages, and holds the file's bytes with
    // the rest of the last page filled with FF.
    const auto stored = RunProcess(kFlash, {"--dry-run", Path("received.hex")}, kRunLimitMs);
    EXPECT_EQ(Lines(stored.Out), pages) << stored.Err;
    std::map<std::uint32_t, std::uint8_t> expectedBytes = DataBytes(made.Out);
    ASSERT_EQ(expectedBytes.size(), kBytes);
    for (std::uint32_t address = kBytes; address < 254 * 256; ++address) expectedBytes[address] = 0xFF;
    EXPECT_TRUE(DataBytes(ReadFile(Path("received.hex"))) == expectedBytes);
}

// On a terminal the passing texts and the figures share one line that redraws itself
// (the plain lines of a pipe are above); the lasting texts stay, and nothing wraps.
TEST_F(Flash, OnATerminalTheProgressIsOneLineThatRedrawsItself)
{
    DevsimProcess device(kDevsim, {"--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcessOnTerminal(kFlash, {"--port", device.Path(), image}, kRunLimitMs, 60);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const std::string& out = run.Out;
    EXPECT_NE(out.find("\r\x1b[Ksearching  probing " + device.Path()), std::string::npos) << out;
    EXPECT_NE(out.find("\r\x1b[KFound the device on " + device.Path() + ", boot software 1.07\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\r\x1b[Ksending  100 %  256/256 pages  64.0/64.0 KiB"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sent "), std::string::npos) << out;
    // The line that stays keeps what the progress line showed.
    EXPECT_TRUE(Normalised(out).ends_with("\r\x1b[KUpgraded " + device.Path() +
                                          ", boot software 1.07: 256 pages, 64.0 KiB in M:SS at R/s\nDONE\n"))
        << out;
    // Every drawing of the line (what is drawn over next, not ended by a line end) fits the
    // terminal's 60 columns.
    std::size_t at = 0;
    while ((at = out.find("\x1b[K", at)) != std::string::npos) {
        at += 3;
        const std::size_t end = out.find_first_of("\r\n", at);
        if (end != std::string::npos && out[end] == '\n') continue;
        EXPECT_LT((end == std::string::npos ? out.size() : end) - at, 60u) << out.substr(at, end - at);
    }
}

// --trace starts its file afresh: what an earlier run wrote there is gone.
TEST_F(Flash, TheTraceStartsItsFileAfresh)
{
    DevsimProcess device(kDevsim, {});
    ASSERT_FALSE(device.Path().empty());
    const std::string trace = folder.Write("wire.log", "a line of an earlier run\n");
    const auto run = RunProcess(kFlash, {"--identify", "--trace", trace, "--port", device.Path()}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string written = ReadFile(trace);
    EXPECT_EQ(written.find("earlier"), std::string::npos) << written;
    EXPECT_NE(written.find("> 4 \"X11Y\"\n"), std::string::npos) << written;
}

TEST_F(Flash, ASilentDeviceEndsWithStatus5AndWhatToLookAt)
{
    DevsimProcess device(kDevsim, {"--silent", "--log", Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 5);
    EXPECT_EQ(run.Out, "Searching for the device on " + device.Path() + "\nProbing " + device.Path() + "\nERROR\n");
    // The commonest failure, and what to look at.
    EXPECT_EQ(Normalised(run.Err, {{device.Path(), "PORT"}}),
              "quillon-flash: no device answered the probe on PORT\n"
              "quillon-flash: is the device powered, and in its boot mode? Only its boot software answers the probe\n"
              "quillon-flash: is the cable in, at the device and at the port?\n"
              "quillon-flash: the probe went at 115200 bit/s: if the device's boot software uses another rate, give "
              "it after the file (1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)\n"
              "quillon-flash: is the device on another port? \"quillon-flash --list-ports\" lists the serial ports\n");
    device.Stop();
    EXPECT_EQ(Lines(ReadFile(Path("device.log"))), (std::vector<std::string>{"X11Y"}));
}

TEST_F(Flash, FindsTheDeviceOnTheSecondPortBehindAnEchoingOne)
{
    DevsimProcess echo(kDevsim, {"--silent", "--echo"});
    DevsimProcess device(kDevsim, {"--exit-after-finish"});
    ASSERT_FALSE(echo.Path().empty());
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", echo.Path(), "--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("Searching for the device on " + echo.Path() + ", " + device.Path() + "\nProbing " +
                           echo.Path() + "\nProbing " + device.Path() + "\nFound the device on " + device.Path()),
              std::string::npos)
        << run.Out;
}

// No port: one named that does not exist, alone or in a list, or a usb: selector that
// matches no adapter; each with what the user can do about it.
TEST_F(Flash, NoUsablePortEndsTheRunWithStatus4AndAdvice)
{
    const std::string missing = Path("no-such-port");
    const auto run = RunProcess(kFlash, {"--port", missing, image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 4);
    EXPECT_EQ(run.Out, "Searching for the device on " + missing + "\nProbing " + missing + "\nERROR\n");
    const auto lines = Lines(run.Err);
    ASSERT_GE(lines.size(), 2u) << run.Err;
    EXPECT_EQ(lines[0], "quillon-flash: cannot open " + missing + ": No such file or directory");
    EXPECT_EQ(lines[1], "quillon-flash: " + missing +
                            " does not exist: is the device plugged in? \"quillon-flash --list-ports\" lists the "
                            "serial ports");

    // In a list with a port that exists, and whose device is silent: still status 4, and
    // the port that does not exist named first.
    DevsimProcess silent(kDevsim, {"--silent"});
    ASSERT_FALSE(silent.Path().empty());
    const auto listed =
        RunProcess(kFlash, {"--identify", "--port", "/dev/nonexistent", "--port", silent.Path()}, kRunLimitMs);
    EXPECT_EQ(listed.ExitStatus, 4);
    const auto listedLines = Lines(listed.Err);
    ASSERT_GE(listedLines.size(), 2u) << listed.Err;
    EXPECT_EQ(listedLines[0],
              "quillon-flash: /dev/nonexistent does not exist; no device answered the probe on " + silent.Path());
    EXPECT_EQ(listedLines[1],
              "quillon-flash: /dev/nonexistent does not exist: is the device plugged in? \"quillon-flash "
              "--list-ports\" lists the serial ports");

    const auto unmatched = RunProcess(kFlash, {"--port", "usb:ffff:fffe", image}, kRunLimitMs);
    EXPECT_EQ(unmatched.ExitStatus, 4);
    EXPECT_EQ(unmatched.Out, "ERROR\n");
    EXPECT_EQ(Lines(unmatched.Err).front(), "quillon-flash: no USB adapter matches usb:ffff:fffe");
}

// Three devices at once, the second of which refuses page 3: the two others take the
// whole image, each port gets its line as it ends, and the status is the failure's.
TEST_F(Flash, AGangUpgradesThreeDevicesAtOnceAndEndsWithTheFailuresStatus)
{
    // The two others take 50 ms a page: their 256 pages outlast the failure's time-out
    // after page 3 however busy the machine, which can only delay them further.
    std::vector<std::unique_ptr<DevsimProcess>> devices;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> arguments{"--log", Path("device" + std::to_string(i) + ".log"), "--exit-after-finish"};
        if (i == 1)
            arguments.insert(arguments.end(), {"--error-at", "3"});
        else
            arguments.insert(arguments.end(), {"--delay-ms", "50"});
        devices.push_back(std::make_unique<DevsimProcess>(kDevsim, arguments));
        ASSERT_FALSE(devices.back()->Path().empty());
    }
    static_assert(256 * 50 > 2 * kShortPageTimeoutS * 1000);
    const auto run = RunProcess(kFlash,
                                {"--gang", "--timeout", kShortPageTimeout, "--port", devices[0]->Path(), "--port",
                                 devices[1]->Path(), "--port", devices[2]->Path(), image},
                                kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 6) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "quillon-flash: " + devices[1]->Path() +
                           ": the device holds a partial image: upgrade it again; should it refuse the same page "
                           "again, check that the image is meant for this device\n");
    auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    // The failure ends first: its time-out after page 3, long before the others' last page.
    EXPECT_EQ(lines[0], devices[1]->Path() + ": ERROR 6, the device on " + devices[1]->Path() +
                            " did not take page 3 of 256 (address 0x0200) " + kWithinShortPageTimeout +
                            ": it answered \":\", an error reply");
    std::sort(lines.begin() + 1, lines.end());
    for (int i : {0, 2}) {
        const std::string done = devices[i]->Path() + ": DONE, 256 pages in ";
        EXPECT_TRUE(lines[1].starts_with(done) || lines[2].starts_with(done)) << run.Out;
        EXPECT_EQ(devices[i]->WaitForExit(), 0);
        const auto log = Lines(ReadFile(Path("device" + std::to_string(i) + ".log")));
        ASSERT_EQ(log.size(), 2u + 256u + 1u);
        EXPECT_EQ(log.front(), "X11Y");
        EXPECT_EQ(log.back(), "X99Y");
    }
}

TEST_F(Flash, ListPortsNamesThePortsThatWouldBeProbed)
{
    DevsimProcess device(kDevsim, {});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--list-ports", "--port", device.Path(), "--port", Path("gone")}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, device.Path() + "  access=yes\n" + Path("gone") + "  access=no (it does not exist)\n");
}

// The device answers page 3 with the error reply and nothing after: the logic's page
// time-out (--timeout) ends the run, and the reason says which page and what the device
// said.
TEST_F(Flash, AnErrorReplyEndsTheRunAfterTheTimeOutWithStatus6)
{
    DevsimProcess device(kDevsim, {"--error-at", "3", "--log", Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--timeout", kShortPageTimeout, "--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 6) << run.Out << run.Err;
    EXPECT_EQ(Lines(run.Err).front(), "quillon-flash: the device on " + device.Path() +
                                          " did not take page 3 of 256 (address 0x0200) " + kWithinShortPageTimeout +
                                          ": it answered \":\", an error reply");
    EXPECT_TRUE(Normalised(run.Out).ends_with("\nStopped on " + device.Path() +
                                              ", boot software 1.07: 3 of 256 pages sent, 0.8 of 64.0 KiB in "
                                              "M:SS\nERROR\n"))
        << run.Out;
    device.Stop();
    EXPECT_EQ(Lines(ReadFile(Path("device.log"))).size(), 2u + 3u);  // probe, prepare, three pages; no finish
}

TEST_F(Flash, ADeviceThatHangsUpDuringTheTransferEndsTheRunWithStatus7)
{
    DevsimProcess device(kDevsim, {"--hangup-after", "30"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 7) << run.Out << run.Err;
    // The page out when the line went: the 31st, unless the hang-up came before it left.
    const std::regex reason("quillon-flash: reading from " + device.Path() +
                            " failed at page 3[01] of 256 \\(address 0x1[DE]00\\): Input/output error\n"
                            "quillon-flash: the device may have gone away \\(unplugged, reset or without power\\): "
                            "check its cable and its power; it holds a partial image: upgrade it again\n");
    EXPECT_TRUE(std::regex_match(run.Err, reason)) << run.Err;
    EXPECT_NE(run.Out.find("Sent 10 %: 26 of 256 pages\nStopped on " + device.Path() + ", boot software 1.07: 3"),
              std::string::npos)
        << run.Out;
    EXPECT_TRUE(run.Out.ends_with("\nERROR\n")) << run.Out;
}

// The file is checked whole before any port is touched: a bad one costs the device nothing,
// not even the probe, and a port that does not exist is never reached.
TEST_F(Flash, ABadFileIsReportedBeforeAnyPortIsTouched)
{
    // The fifth line's first data digit changed: its checksum no longer matches.
    std::vector<std::string> lines = Lines(ReadFile(image));
    ASSERT_GT(lines.size(), 5u);
    char& digit = lines[4][9];
    digit = digit == '0' ? '1' : '0';
    std::string damaged;
    for (const std::string& line : lines) damaged += line + "\n";
    const std::string damagedFile = folder.Write("damaged.hex", damaged);

    DevsimProcess device(kDevsim, {"--log", Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    // A "Z" among the fifth line's data digits: no hexadecimal digit, whatever its checksum.
    lines[4][9] = 'Z';
    std::string withZ;
    for (const std::string& line : lines) withZ += line + "\n";
    const std::string zFile = folder.Write("z.hex", withZ);
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {damagedFile, damagedFile + ":5: the record's checksum does not match"},
        {zFile, zFile + ":5: \"Z\" (column 10) is not a hexadecimal digit"},
        {folder.Write("hello.hex", "hello\n"),
         Path("hello.hex") + ": the file holds no Intel HEX record: no line starts with \":\""},
        {Path("absent.hex"), Path("absent.hex") + ": it cannot be read: No such file or directory"},
        {folder.Write("firmware.ihx", ReadFile(image)),
         Path("firmware.ihx") +
             ": the name must end in \".hex\": if the file holds Intel HEX text, rename it (or link it under a name "
             "that ends so)"},
    };
    for (const auto& c : cases) {
        for (const std::string& port : {device.Path(), Path("no-such-port")}) {
            const auto run = RunProcess(kFlash, {"--port", port, c.file}, kRunLimitMs);
            EXPECT_EQ(run.ExitStatus, 3) << run.Out << run.Err;
            EXPECT_EQ(run.Err, "quillon-flash: " + c.says + "\n");
            EXPECT_EQ(run.Out, "ERROR\n");
        }
    }
    device.Stop();
    EXPECT_EQ(ReadFile(Path("device.log")), "");
}

// Replies as slow or chatty devices send them: each page still goes exactly once, in order.
TEST_F(Flash, RepliesInOneBytePiecesOrEndedByALateLineFeedUpgradeTheWholeImage)
{
    const auto dry = RunProcess(kFlash, {"--dry-run", image}, kRunLimitMs);
    ASSERT_EQ(dry.ExitStatus, 0) << dry.Err;
    std::vector<std::string> expected{"X11Y", "X44Y"};
    for (const std::string& page : Lines(dry.Out)) expected.push_back(page);
    expected.push_back("X99Y");

    const std::vector<std::vector<std::string>> faults = {{"--split"}, {"--crlf", "--lf-delay", "20"}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.front());
        std::vector<std::string> arguments = fault;
        arguments.insert(arguments.end(), {"--log", Path("device.log"), "--exit-after-finish"});
        DevsimProcess device(kDevsim, arguments);
        ASSERT_FALSE(device.Path().empty());
        const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
        EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("boot software 1.07"), std::string::npos) << run.Out;
        ASSERT_EQ(device.WaitForExit(), 0);
        EXPECT_EQ(Lines(ReadFile(Path("device.log"))), expected);
    }
}

// When each message began to arrive at the device, in seconds from its start, from its
// timing file: "X11Y", "X44Y", "page", "X99Y".
std::vector<std::pair<double, std::string>> Arrivals(const std::string& timingFile)
{
    std::vector<std::pair<double, std::string>> arrivals;
    for (const std::string& line : Lines(ReadFile(timingFile))) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos || line.compare(blank + 1, 3, "in ") != 0) continue;
        arrivals.emplace_back(std::stod(line.substr(0, blank)) / 1e6, line.substr(blank + 4));
    }
    return arrivals;
}

// One upgrade of a 16-page image of the simulated device at `rate`, with these options: the
// device's timing, the rate it saw first, and that it stored exactly the file's pages.
struct RoadRun {
    std::vector<std::pair<double, std::string>> Arrivals;
    std::string RateSeen;
};

RoadRun UpgradeSmallImage(const TempFolder& folder, const std::string& image, const std::vector<std::string>& options,
                          const std::string& rate)
{
    const std::string timing = folder.Path(rate + "-timing.txt");
    const std::string rates = folder.Path(rate + "-rates.txt");
    const std::string stored = folder.Path(rate + "-stored.hex");
    DevsimProcess device(
        kDevsim, {"--baud", rate, "--timing", timing, "--rate-log", rates, "--image", stored, "--exit-after-finish"});
    EXPECT_FALSE(device.Path().empty());
    std::vector<std::string> arguments{"--quiet", "--port", device.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {image, rate});
    const auto run = RunProcess(kFlash, arguments, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Out, "DONE\n");
    EXPECT_EQ(device.WaitForExit(), 0);
    EXPECT_EQ(Lines(RunProcess(kFlash, {"--dry-run", stored}, kRunLimitMs).Out), PagesOf(image));
    const std::vector<std::string> seen = Lines(ReadFile(rates));
    return {Arrivals(timing), seen.empty() ? std::string() : seen.front()};
}

// Each road gives the device its waits: the prepare time before the first page on the fast
// road, the window's probe slot and steps on its own. The bounds are lower ones, short of
// each wait by a margin: the device stamps a message when it reads it, and a busy machine
// may wake it later for one message than for the next; each bound still tells the wait
// asked for from the one that would be there without it (1.5 s from the default 0.5 s).
TEST_F(Flash, BothRoadsDeliverTheImageAndGiveTheDeviceTheirWaits)
{
    const auto made = RunProcess(kHexgen, {"--bytes", "4096", "--seed", "9"}, kPatienceMs);
    ASSERT_EQ(made.ExitStatus, 0);
    const std::string small = folder.Write("small.hex", made.Out);
    const struct {
        const char* name;
        std::vector<std::string> options;
        double probeToPrepare;  // at least, in seconds
        double prepareToPage;
    } cases[] = {
        {"fast road, a longer prepare wait", {"--prepare-wait", "1500"}, 0, 1.0},
        {"window's road", {"--window-timing"}, 2.0, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadRun run = UpgradeSmallImage(folder, small, c.options, "115200");
        ASSERT_EQ(run.Arrivals.size(), 2u + 16u + 1u);
        EXPECT_EQ(run.Arrivals[0].second, "X11Y");
        EXPECT_EQ(run.Arrivals[1].second, "X44Y");
        EXPECT_EQ(run.Arrivals[2].second, "page");
        EXPECT_EQ(run.Arrivals.back().second, "X99Y");
        EXPECT_GE(run.Arrivals[1].first - run.Arrivals[0].first, c.probeToPrepare);
        EXPECT_GE(run.Arrivals[2].first - run.Arrivals[1].first, c.prepareToPage);
    }
}

// A RATE above the window's goes to the line, and the image with it.
TEST_F(Flash, AHigherRateIsTheLinesAndTheImageGoesAtIt)
{
    const auto made = RunProcess(kHexgen, {"--bytes", "4096", "--seed", "9"}, kPatienceMs);
    ASSERT_EQ(made.ExitStatus, 0);
    const std::string small = folder.Write("small.hex", made.Out);
    for (const std::string rate : {"230400", "921600"}) {
        SCOPED_TRACE(rate);
        const RoadRun run = UpgradeSmallImage(folder, small, {}, rate);
        EXPECT_EQ(run.RateSeen, rate);
        EXPECT_EQ(run.Arrivals.size(), 2u + 16u + 1u);
    }
}

}  // namespace
}  // namespace quillon::test
