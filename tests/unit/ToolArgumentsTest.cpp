// quillon-tool's command line, the same on every system: our options read, any other
// argument ignored without a message, and a bad value of our own options refused in one
// sentence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/ToolArguments.h"

namespace quillon::test {
namespace {

using Action = ToolCommandLine::Action;
using Strings = std::vector<std::string>;

ToolCommandLine Parse(Strings arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/quillon-tool");
    return ParseToolCommandLine(arguments);
}

std::string Joined(const Strings& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    return line;
}

TEST(ToolCommandLine, ReadsOurOptionsAndIgnoresEveryOtherArgument)
{
    const struct {
        Strings arguments;
        Action what;
        Strings bare;  // handed to the logic, which takes a rate from them
        Strings ports;
        unsigned pageTimeoutMs;
    } cases[] = {
        {{}, Action::Run, {}, {}, 0},
        {{"9600"}, Action::Run, {"9600"}, {}, 0},
        // Unknown options, single-dash words and Qt's own options: ignored whole.
        {{"-9600", "--foo", "--bar=1", "-x", "-platform", "xcb", "19200"}, Action::Run, {"xcb", "19200"}, {}, 0},
        {{"-hello", "-Verbose"}, Action::Run, {}, {}, 0},  // words, not -h or -V with letters after them
        {{"--port", "/dev/ttyUSB0", "--port=tcp://10.0.0.7:4000", "--port", "rfc2217://host:2217", "--foo"},
         Action::Run,
         {},
         {"/dev/ttyUSB0", "tcp://10.0.0.7:4000", "rfc2217://host:2217"},
         0},
        {{"--timeout", "2.5", "57600"}, Action::Run, {"57600"}, {}, 2500},
        {{"--timeout=30", "--timeout", "4"}, Action::Run, {}, {}, 4000},  // the last one counts
        {{"--timeout", "0.0001"}, Action::Run, {}, {}, 1},                // never 0 ms
        {{"--timeout", "604800"}, Action::Run, {}, {}, 604800000u},       // a week, the longest
        {{"--timeout", "604800.0"}, Action::Run, {}, {}, 604800000u},

        {{"--help"}, Action::Help, {}, {}, 0},
        {{"--foo", "-h"}, Action::Help, {}, {}, 0},
        {{"--version", "--timeout", "abc"}, Action::Version, {}, {}, 0},
        // The help and the version whatever else the line holds, an option without its value too.
        {{"--help", "--timeout"}, Action::Help, {}, {}, 0},
        {{"-V", "--port"}, Action::Version, {}, {}, 0},
        {{"-V"}, Action::Version, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const ToolCommandLine parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.What, c.what);
        EXPECT_EQ(parsed.Error, "");
        if (c.what != Action::Run) continue;
        EXPECT_EQ(parsed.Arguments, c.bare);
        EXPECT_EQ(parsed.Ports, c.ports);
        EXPECT_EQ(parsed.PageTimeoutMs, c.pageTimeoutMs);
    }
}

TEST(ToolCommandLine, ABadValueOfOurOwnOptionsIsRefusedInOneSentence)
{
    const struct {
        Strings arguments;
        std::string says;
    } cases[] = {
        {{"--timeout", "abc"}, "--timeout needs a number of seconds above 0 and up to a week, not \"abc\"."},
        {{"--timeout", "0"}, "--timeout needs a number of seconds above 0 and up to a week, not \"0\"."},
        {{"--timeout=-1"}, "--timeout needs a number of seconds above 0 and up to a week, not \"-1\"."},
        {{"--timeout", "604801"}, "--timeout needs a number of seconds above 0 and up to a week, not \"604801\"."},
        {{"--timeout", "nan"}, "--timeout needs a number of seconds above 0 and up to a week, not \"nan\"."},
        {{"9600", "--timeout"}, "--timeout needs a value."},
        {{"--foo", "--port"}, "--port needs a value."},  // with an unknown option before it
        {{"--port", ""}, "--port needs a port name."},
        {{"--file", ""}, "--file needs a file name."},
        {{"--file"}, "--file needs a value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const ToolCommandLine parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.What, Action::UsageError);
        EXPECT_EQ(parsed.Error, c.says);
    }
}

// --file names the file-name field's file at start, as given: relative names are the
// window's business, taken against the folder the tool was started in.
TEST(ToolCommandLine, FileNamesTheFieldsFileAsGiven)
{
    const struct {
        Strings arguments;
        std::string file;
    } cases[] = {
        {{}, ""},
        {{"--file", "firmware.hex"}, "firmware.hex"},
        {{"--file=../images/board 2.hex", "9600"}, "../images/board 2.hex"},
        {{"--file", "a.hex", "--file", "/tmp/b.hex"}, "/tmp/b.hex"},  // the last one counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const ToolCommandLine parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.What, Action::Run);
        EXPECT_EQ(parsed.File, c.file);
    }
}

TEST(ToolCommandLine, HelpNamesTheProgramNotItsPathAndEveryOption)
{
    const std::string help = ToolHelpText();
    EXPECT_EQ(help.rfind("Usage: quillon-tool [options] [RATE]\n", 0), 0u) << help;
    for (const char* named :
         {"-h, --help", "-V, --version", "--port <NAME>", "--timeout <SECONDS>", "--file <NAME>", "9600"})
        EXPECT_NE(help.find(named), std::string::npos) << named;
    EXPECT_EQ(ToolVersionText().rfind("quillon-tool ", 0), 0u);
}

}  // namespace
}  // namespace quillon::test
