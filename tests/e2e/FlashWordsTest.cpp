// quillon-flash's own words against quillon-devsim, whole outputs held against golden
// ones (the terminal's path, times and rates normalised): where it searches, what it
// found, how a run ended and what to do; and the traps: a path that is no serial port,
// two names of one device, a query that must send nothing but the probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr int kRunLimitMs = 60000;

class FlashWords : public ::testing::Test {
protected:
    TempFolder folder{"quillon-flash-words"};
    std::string image;  // 20 pages, the last one partly filled

    void SetUp() override
    {
        const auto made = RunProcess(kHexgen, {"--bytes", std::to_string(19 * 256 + 100), "--seed", "9"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
    }
    std::string Log() const { return ReadFile(folder.Path("device.log")); }
};

// The text with the page a run stopped at as N, and the lines of the tenths sent before.
std::string AnyPage(const std::string& text)
{
    std::string any =
        std::regex_replace(text, std::regex(R"(page \d+ of 20 \(address 0x[0-9A-F]+\))"), "page N of 20 (address A)");
    any = std::regex_replace(any, std::regex(R"(Sent \d+ %: \d+ of 20 pages\n)"), "");
    return std::regex_replace(any, std::regex(R"(\d+ of 20 pages sent, [\d.]+ of)"), "N of 20 pages sent, K of");
}

TEST_F(FlashWords, EachEndingIsToldInTheCommandLinesOwnWords)
{
    const std::string found =
        "Searching for the device on PORT\nProbing PORT\n"
        "Found the device on PORT, boot software 1.07\n";
    const std::string tenths =
        "Sent 10 %: 2 of 20 pages\nSent 20 %: 4 of 20 pages\nSent 30 %: 6 of 20 pages\nSent 40 %: 8 of 20 pages\n"
        "Sent 50 %: 10 of 20 pages\nSent 60 %: 12 of 20 pages\nSent 70 %: 14 of 20 pages\n"
        "Sent 80 %: 16 of 20 pages\nSent 90 %: 18 of 20 pages\nSent 100 %: 20 of 20 pages\n";
    const struct {
        const char* name;
        std::vector<std::string> device;
        bool interrupt;  // SIGINT once five pages have reached the device (of twenty, 500 ms each)
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"upgraded",
         {"--exit-after-finish"},
         false,
         0,
         found + tenths + "Upgraded PORT, boot software 1.07: 20 pages, 4.8 KiB in M:SS at R/s\nDONE\n",
         ""},
        {"silent",
         {"--silent"},
         false,
         5,
         "Searching for the device on PORT\nProbing PORT\nERROR\n",
         "quillon-flash: no device answered the probe on PORT\n"
         "quillon-flash: is the device powered, and in its boot mode? Only its boot software answers the probe\n"
         "quillon-flash: is the cable in, at the device and at the port?\n"
         "quillon-flash: the probe went at 115200 bit/s: if the device's boot software uses another rate, give it "
         "after the file (1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)\n"
         "quillon-flash: is the device on another port? \"quillon-flash --list-ports\" lists the serial ports\n"},
        {"hang-up",
         {"--hangup-after", "7"},
         false,
         7,
         found + "Stopped on PORT, boot software 1.07: N of 20 pages sent, K of 4.8 KiB in M:SS\nERROR\n",
         "quillon-flash: reading from PORT failed at page N of 20 (address A): Input/output error\n"
         "quillon-flash: the device may have gone away (unplugged, reset or without power): check its cable and its "
         "power; it holds a partial image: upgrade it again\n"},
        {"interrupted",
         {"--delay-ms", "500"},
         true,
         130,
         found + "Stopped on PORT, boot software 1.07: N of 20 pages sent, K of 4.8 KiB in M:SS\nERROR\n",
         "quillon-flash: interrupted at page N of 20 (address A): the device on PORT holds a partial image and must "
         "be upgraded again\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.device;
        arguments.insert(arguments.end(), {"--log", folder.Path("device.log")});
        DevsimProcess device(kDevsim, arguments);
        ASSERT_FALSE(device.Path().empty());
        Background flash(folder, {"--port", device.Path(), image});
        if (c.interrupt) {
            ASSERT_TRUE(WaitFor([&] { return Lines(Log()).size() >= 2 + 5; })) << Log();
            flash.Signal(SIGINT);
        }
        EXPECT_EQ(flash.Wait(), c.status);
        // Where a hang-up or an interruption stops is a matter of milliseconds.
        const bool anyPage = c.status == 7 || c.status == 130;
        const auto golden = [&](const std::string& text) {
            const std::string normal = Normalised(text, {{device.Path(), "PORT"}});
            return anyPage ? AnyPage(normal) : normal;
        };
        EXPECT_EQ(golden(flash.Out()), anyPage ? AnyPage(c.out) : c.out) << flash.Out();
        EXPECT_EQ(golden(flash.Err()), c.err) << flash.Err();
        device.Stop();
        // An interrupted upgrade sends no finish command.
        if (c.status != 0) {
            EXPECT_EQ(Log().find("X99Y"), std::string::npos);
        }
    }
}

// /dev/null and a regular file are no terminals: no serial port, status 4, and nothing
// about the dozens of programs that hold /dev/null open.
TEST_F(FlashWords, APathThatIsNoTerminalIsNoSerialPort)
{
    for (const std::string& path : {LinkToDevNull(folder), image}) {
        SCOPED_TRACE(path);
        const auto run = RunProcess(kFlash, {"--port", path, image}, kRunLimitMs);
        EXPECT_EQ(run.ExitStatus, 4);
        EXPECT_EQ(run.Out, "Searching for the device on " + path + "\nProbing " + path + "\nERROR\n");
        EXPECT_EQ(run.Err, "quillon-flash: " + path +
                               " is not a serial port: it is no terminal device\nquillon-flash: name the port the "
                               "device is on; \"quillon-flash --list-ports\" lists the serial ports\n");
    }
}

// A symbolic link and the terminal it leads to are one device: one run, under the name
// given first, even in a gang.
TEST_F(FlashWords, TwoNamesOfOneDeviceAreOnePort)
{
    const std::string link = folder.Path("fixture-1");
    DevsimProcess device(kDevsim, {"--link", link, "--log", folder.Path("device.log"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--gang", "--port", link, "--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(Normalised(run.Out), link + ": DONE, 20 pages in M:SS\n");
    EXPECT_EQ(run.Err, "quillon-flash: " + device.Path() + " is the device named before as " + link +
                           ": it is probed once, as " + link + "\n");
    ASSERT_EQ(device.WaitForExit(), 0);
    const auto log = Lines(Log());
    EXPECT_EQ(std::count(log.begin(), log.end(), "X11Y"), 1);
    EXPECT_EQ(log.size(), 2u + 20u + 1u);
}

// --identify: which device answers where; nothing but the probe reaches it.
TEST_F(FlashWords, AQuerySendsTheProbeOnly)
{
    DevsimProcess silent(kDevsim, {"--silent"});
    DevsimProcess device(kDevsim, {"--identity", "<QBL2.05R", "--log", folder.Path("device.log")});
    ASSERT_FALSE(silent.Path().empty());
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--identify", "--port", silent.Path(), "--port", device.Path()}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "Searching for the device on " + silent.Path() + ", " + device.Path() + "\nProbing " +
                           silent.Path() + "\nProbing " + device.Path() + "\n" + device.Path() +
                           ": boot software 2.05\n");
    EXPECT_EQ(run.Err, "");
    // A probe of the test's own behind anything the query left on the line: once it is
    // answered, the device has read all that came before it.
    {
        LinePeer line(device.Path());
        ASSERT_TRUE(line.IsOpen());
        ASSERT_TRUE(line.Write("X11Y"));
        EXPECT_EQ(line.ReadThrough("<QBL2.05R\r"), "<QBL2.05R\r");
    }
    device.Stop();
    EXPECT_EQ(Lines(Log()), (std::vector<std::string>{"X11Y", "X11Y"}));

    const auto nobody = RunProcess(kFlash, {"--identify", "--quiet", "--port", silent.Path()}, kRunLimitMs);
    EXPECT_EQ(nobody.ExitStatus, 5);
    EXPECT_EQ(nobody.Out, "ERROR\n");
}

}  // namespace
}  // namespace quillon::test
