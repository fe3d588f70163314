// quillon-flash's command line as a script meets it: every usage error is one line on
// stderr and exit status 2, before any port or file is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"

namespace quillon::test {
namespace {

// The limit handed to each run below. A run that is still going when it ends has no exit status,
// so the comparisons with 0, 2 or 3 fail instead of the test hanging.
constexpr int kLimitMs = kPatienceMs;

// Runs the real program once for each row of a table. The test makes none of the files the rows
// name, so a tool that went to the file before it had judged its options would end with status 3,
// as "absent.hex" does in the next test, and not with 2.
TEST(FlashCommandLine, EveryUsageErrorIsOneLineOnStderrAndStatus2)
{
    // "says" is how the message must start, straight after "quillon-flash: ". Some rows hold the
    // whole message and others just its first words, which leaves the rest of the wording free.
    // Neighbouring rows mark borders: 60001 is one above the longest prepare wait, and "9600"
    // alone counts as a rate, so no file is named, while "" before it counts as a file name that
    // is empty.
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--bogus", "x.hex"}, "Unknown option 'bogus'."},
        {{"--bogus\r\n", "x.hex"}, "Unknown option 'bogus\\x0D\\x0A'."},  // a line end shown, not taken
        {{"x.hex", "--port"}, "Missing value after '--port'."},
        {{}, "No HEX file named."},
        {{"9600"}, "No HEX file named."},
        {{"", "9600"}, "An empty HEX file name."},
        {{"a.hex", "b.hex"}, "More than one HEX file named: \"a.hex\" \"b.hex\" (a RATE is 1200, 2400"},
        {{"x.hex", "250000"},
         "250000 is no line rate this tool can use: 1200, 2400, 4800, 9600, 19200, 38400, "
         "57600 or 115200, or a higher standard rate: 230400, 460800, 500000, 576000, 921600, 1000000, 1152000, "
         "1500000, 2000000, 2500000, 3000000, 3500000 or 4000000."},
        {{"--prepare-wait", "fast", "x.hex"},
         "\"fast\" is no prepare wait: --prepare-wait needs a number of milliseconds from 0 to 60000."},
        {{"--prepare-wait", "60001", "x.hex"}, "\"60001\" is no prepare wait"},
        {{"--prepare-wait", "-5", "x.hex"}, "\"-5\" is no prepare wait"},
        {{"--window-timing", "--prepare-wait", "900", "x.hex"},
         "--prepare-wait with --window-timing, which waits the window's 500 ms: leave one out."},
        {{"--dry-run", "--window-timing", "x.hex"}, "--window-timing with --dry-run"},
        {{"x.hex", "9600", "115200"}, "Two line rates named, 9600 and 115200: give one."},
        {{"--port", "", "x.hex"}, "An empty port name after --port."},
        {{"--dry-run", "--port", "/dev/ttyUSB0", "x.hex"}, "--port with --dry-run, which opens no port"},
        {{"--timeout", "0", "x.hex"}, "\"0\" is no time-out: --timeout needs a number of seconds above 0."},
        {{"--timeout", "ten", "x.hex"}, "\"ten\" is no time-out"},
        {{"--quiet", "--verbose", "x.hex"}, "--quiet and --verbose cannot go together."},
        {{"--dry-run", "--json", "x.hex"}, "--json with --dry-run, which opens no port and prints pages only"},
        {{"--port", "usb:0403", "x.hex"}, "--port \"usb:0403\" is not usb:VID:PID or usb:VID:PID:SERIAL"},
        {{"--list-ports", "x.hex"}, "\"x.hex\" given to --list-ports, which takes no FILE."},
        {{"--identify", "x.hex"}, "\"x.hex\" given to --identify, which takes no FILE."},
        {{"--identify", "--repeat"}, "--repeat with --identify, which probes and ends: leave it out."},
        {{"--gang", "x.hex"}, "--gang without --port"},
        {{"--wait", "-1", "x.hex"}, "\"-1\" is no time to wait: --wait needs a number of seconds from 0 to a week."},
        {{"--dry-run", "--repeat", "x.hex"}, "--repeat with --dry-run"},
        {{"--dry-run", "--wait", "5", "x.hex"}, "--wait with --dry-run"},
        {{"--port", "rfc2217://[::1]", "x.hex"},
         "--port \"rfc2217://[::1]\" is not rfc2217://HOST:PORT: the port number is missing."},
        {{"--port", "tcp://host:99999", "x.hex"},
         "--port \"tcp://host:99999\" is not tcp://HOST:PORT: the port is a number from 1 to 65535."},
        {{"--trace", "", "x.hex"}, "An empty file name after --trace."},
        {{"--trace-full", "x.hex"}, "--trace-full without --trace FILE."},
        {{"--dry-run", "--trace", "t.log", "x.hex"}, "--trace with --dry-run"},
    };
    for (const auto& c : cases) {
        // The brackets keep an empty argument visible: {"", "9600"} is reported as " [] [9600]".
        std::string named;
        for (const auto& argument : c.arguments) named += " [" + argument + "]";
        // Lasts until the end of this pass of the loop, so a failed check below is reported with
        // the arguments of its own row.
        SCOPED_TRACE(named);
        const ProcessResult run = RunProcess(kFlash, c.arguments, kLimitMs);
        // EXPECT and not ASSERT here and below: one wrong row does not keep the later rows from
        // running.
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        // The line leads with what is wrong.
        EXPECT_EQ(run.Err.rfind("quillon-flash: " + std::string(c.says), 0), 0u) << run.Err;
        // The first line end is also the last character, so there is exactly one line. Empty text
        // would pass here, as both sides are then npos; the check of the leading words catches
        // that case.
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
        EXPECT_TRUE(run.Err.ends_with(" See quillon-flash --help.\n")) << run.Err;
    }
}

// 115200, the default rate, may be named like any other.
TEST(FlashCommandLine, TheDefaultRateIsARateToo)
{
    // --dry-run keeps ports out of it, and the missing file shows how far the run came: status 3
    // means that the rate was accepted, where a refused one would give 2.
    const ProcessResult run = RunProcess(kFlash, {"--dry-run", "absent.hex", "115200"}, kLimitMs);
    EXPECT_EQ(run.ExitStatus, 3) << run.Err;
    EXPECT_EQ(run.Err, "quillon-flash: absent.hex: it cannot be read: No such file or directory\n");
}

TEST(FlashCommandLine, HelpNamesEveryOptionEveryExitStatusAndExamples)
{
    const ProcessResult help = RunProcess(kFlash, {"--help"}, kLimitMs);
    // Stops here on failure, since the checks below all search this output.
    ASSERT_EQ(help.ExitStatus, 0);
    EXPECT_EQ(help.Err, "");
    // rfind from position 0 can match only at the very start, so this is a "starts with" check.
    EXPECT_EQ(help.Out.rfind("Usage: quillon-flash [options] FILE [RATE]\n", 0), 0u) << help.Out;
    // Options with a value are sought together with its placeholder, so "--trace <FILE>" is not
    // satisfied by "--trace-full".
    for (const char* option :
         {"--help", "--version", "--port <NAME>", "usb:VID:PID", "rfc2217://HOST:PORT", "--list-ports", "--identify",
          "--timeout <SECONDS>", "--quiet", "--verbose", "--json", "--trace <FILE>", "--trace-full", "--dry-run"})
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;
    // The leading spaces belong to the match: the numbers are right-aligned in five columns, "
    // 0" as well as "  130". For status 1 the number alone is checked, not its wording.
    for (const char* status :
         {"    0  done", "    1  ", "    2  usage error", "    3  file error", "    4  no serial port",
          "    5  no device", "    6  the device refused", "    7  the port failed", "  130  interrupted"})
        EXPECT_NE(help.Out.find(status), std::string::npos) << status;
    EXPECT_NE(help.Out.find("Examples:\n  quillon-flash "), std::string::npos);
    // -h is the same text.
    EXPECT_EQ(RunProcess(kFlash, {"-h"}, kLimitMs).Out, help.Out);
}

// The version itself is left open, so a new one does not break this test. FlashJson takes the last
// word of this line as the expected "tool_version", so nothing may follow the version.
TEST(FlashCommandLine, VersionIsOneLine)
{
    const ProcessResult version = RunProcess(kFlash, {"--version"}, kLimitMs);
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Out.rfind("quillon-flash ", 0), 0u) << version.Out;
    EXPECT_EQ(version.Out.find('\n'), version.Out.size() - 1) << version.Out;
}

}  // namespace
}  // namespace quillon::test
