// quillon-flash's command line as the parser reads it: how options and their values may
// be written (after the arguments, "--name=value", letters together, "--" ending the
// options), which value counts when one is given twice, how each fault of writing is
// named, and the help's layout. What each option means is held end to end
// (e2e.FlashCommandLine).
#include <gtest/gtest.h>

#include <sstream>

#include "flash/CommandLine.h"

namespace quillon::test {
namespace {

// Feeds argument lists to ParseFlashCommandLine and compares the action, the error text and the
// options it returns; no file or port is opened. Parse puts the program's name in front, as the
// parser expects a full argument list, so the tables hold just what a user types. Joined turns a
// list into one string, both to compare the --port values and to name the failing row in a trace.
// The last test reads the help text line by line and checks its columns.
FlashCommandLine Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "quillon-flash");
    return ParseFlashCommandLine(arguments);
}

// The brackets keep the borders between values visible: {"a", "b"} gives "[a][b]" and {"ab"} gives
// "[ab]". An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& values)
{
    std::string joined;
    for (const std::string& value : values) joined += "[" + value + "]";
    return joined;
}

TEST(FlashCommandLine, OptionsAndValuesMayBeWrittenAsCommandLinesUsuallyWriteThem)
{
    // Rows without --timeout expect 10, the value that stands when none is given. In the row with
    // "-qq" the 9600 comes before the file and is still not taken for its name.
    const struct {
        std::vector<std::string> arguments;
        std::string file;
        std::string ports;  // the --port values, each in brackets
        double timeout;
        bool json;
        bool quiet;
    } cases[] = {
        {{"--port=/dev/ttyUSB0", "x.hex"}, "x.hex", "[/dev/ttyUSB0]", 10, false, false},
        {{"--port=a=b", "x.hex"}, "x.hex", "[a=b]", 10, false, false},
        // A value is taken whole, whatever it looks like.
        {{"--port", "--json", "x.hex"}, "x.hex", "[--json]", 10, false, false},
        {{"--port", "-q", "--port", "--", "x.hex"}, "x.hex", "[-q][--]", 10, false, false},
        {{"--port", "--json=1", "--port", "-x", "x.hex"}, "x.hex", "[--json=1][-x]", 10, false, false},
        // Options after the arguments, and letters of options together.
        {{"x.hex", "--json", "-q"}, "x.hex", "", 10, true, true},
        {{"-qq", "9600", "x.hex"}, "x.hex", "", 10, false, true},
        // Given twice, the last value counts.
        {{"--timeout", "5", "--timeout=2.5", "x.hex"}, "x.hex", "", 2.5, false, false},
        {{"--timeout", " 7 ", "x.hex"}, "x.hex", "", 7, false, false},
        {{"--timeout", "+1e1", "x.hex"}, "x.hex", "", 10, false, false},
        // "--" ends the options: what follows is an argument.
        {{"--json", "--", "-x.hex"}, "-x.hex", "", 10, true, false},
        {{"-"}, "-", "", 10, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const FlashCommandLine parsed = Parse(c.arguments);
        // ASSERT_EQ leaves the whole test, so after a refused row the remaining rows are not
        // tried.
        ASSERT_EQ(parsed.Error, "");
        EXPECT_EQ(parsed.Options.File, c.file);
        EXPECT_EQ(Joined(parsed.Options.Ports), c.ports);
        // Exact comparison of doubles holds here because 2.5 and the whole numbers in the table
        // have exact binary forms.
        EXPECT_EQ(parsed.Options.TimeoutSeconds, c.timeout);
        EXPECT_EQ(parsed.Options.Json, c.json);
        EXPECT_EQ(parsed.Options.Quiet, c.quiet);
    }
    // A week, as --help allows, is the longest --timeout and --wait.
    const FlashCommandLine week = Parse({"--timeout", "604800", "--wait=604800", "x.hex"});
    ASSERT_EQ(week.Error, "");
    // 7 * 24 * 60 * 60 = 604800. One second more, 604801, is among the refused values of --wait
    // further down.
    EXPECT_EQ(week.Options.TimeoutSeconds, 604800);
    EXPECT_EQ(week.Options.WaitSeconds, 604800);
    EXPECT_EQ(Parse({"-qV", "x.hex"}).What, FlashCommandLine::Action::Version);
    // No file is named here, and the action is still Help and not a usage error.
    EXPECT_EQ(Parse({"--version", "--help"}).What, FlashCommandLine::Action::Help);
}

TEST(FlashCommandLine, TheRoadAndTheRateAreTheFastRoadsUnlessChosen)
{
    // A rate of 0 means that none was given, and 500 ms is the wait when --prepare-wait is absent.
    // An explicit 0 is a value of its own and must not fall back to 500.
    const struct {
        std::vector<std::string> arguments;
        bool windowTiming;
        unsigned prepareWaitMs;
        unsigned rate;
    } cases[] = {
        {{"x.hex"}, false, 500, 0},
        {{"--window-timing", "x.hex"}, true, 500, 0},
        {{"--prepare-wait", "0", "x.hex"}, false, 0, 0},
        {{"--prepare-wait=2500", "x.hex", "921600"}, false, 2500, 921600},
        {{"x.hex", "9600"}, false, 500, 9600},
        {{"x.hex", "115200"}, false, 500, 115200},
        {{"4000000", "x.hex"}, false, 500, 4000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const FlashCommandLine parsed = Parse(c.arguments);
        ASSERT_EQ(parsed.Error, "");
        // The file is the same in each row, whether the rate stands before it, after it or is
        // absent: the number is told from the file by its form and not by its place.
        EXPECT_EQ(parsed.Options.File, "x.hex");
        EXPECT_EQ(parsed.Options.WindowTiming, c.windowTiming);
        EXPECT_EQ(parsed.Options.PrepareWaitMs, c.prepareWaitMs);
        EXPECT_EQ(parsed.Options.Rate, c.rate);
    }
}

TEST(FlashCommandLine, EveryFaultOfWritingIsNamedInOneSentence)
{
    // Several rows hold two faults or a fault beside a valid request, and so fix which one is
    // reported. A missing value goes ahead of an unknown option, and an unknown option ahead of
    // --help. Unknown names are gathered in the order written, without their values: "--bogus=1"
    // and "-5" give "bogus, 5". A single dash starts letters, so "-port" is four options, while
    // "---port" is one option named "-port". Control characters in a name are shown as \x0D and
    // the like, which keeps the message on one line.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--bogus", "x.hex"}, "Unknown option 'bogus'."},
        {{"--bogus=1", "-5", "x.hex"}, "Unknown options: bogus, 5."},
        {{"-qx", "x.hex"}, "Unknown option 'x'."},
        {{"-port", "x.hex"}, "Unknown options: p, o, r, t."},
        {{"---port", "x", "x.hex"}, "Unknown option '-port'."},
        {{"--Port", "x", "x.hex"}, "Unknown option 'Port'."},
        {{"--help", "--bogus"}, "Unknown option 'bogus'."},  // help is for a line that can be read
        {{"x.hex", "--timeout"}, "Missing value after '--timeout'."},
        {{"--bogus", "x.hex", "--port"}, "Missing value after '--port'."},
        {{"--json=1", "x.hex"}, "Unexpected value after '--json'."},
        {{"--json=true", "x.hex"}, "Unexpected value after '--json'."},
        {{"-qv=1", "x.hex"}, "Unexpected value after '-qv'."},
        {{"--port=", "x.hex"}, "An empty port name after --port."},
        {{"--trace=", "x.hex"}, "An empty file name after --trace."},
        {{"--timeout", "0x10", "x.hex"}, "\"0x10\" is no time-out: --timeout needs a number of seconds above 0."},
        {{"--timeout", "1e999", "x.hex"}, "\"1e999\" is no time-out: --timeout needs a number of seconds above 0."},
        {{"--wait", "nan", "x.hex"}, "\"nan\" is no time to wait: --wait needs a number of seconds from 0 to a week."},
        {{"--wait", "604801", "x.hex"},
         "\"604801\" is no time to wait: --wait needs a number of seconds from 0 to a week."},
        {{"--bogus\r\n", "x.hex"}, "Unknown option 'bogus\\x0D\\x0A'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const FlashCommandLine parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.What, FlashCommandLine::Action::UsageError);
        // The whole sentence is compared, so a change of wording in the parser needs the same
        // change in the table.
        EXPECT_EQ(parsed.Error, c.error);
    }
}

// The help as command-line tools lay it out: each option's names in a column, its
// description wrapped at blanks beside them within 80 columns.
TEST(FlashCommandLine, TheHelpListsEachOptionWithItsDescriptionWrappedBesideIt)
{
    std::istringstream help(FlashHelpText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(help, line);) lines.push_back(line);
    const auto options = std::find(lines.begin(), lines.end(), "Options:");
    const auto exitStatus = std::find(lines.begin(), lines.end(), "Exit status:");
    // Both headings must be found before the loops below: options + 1 would be invalid if the
    // search had reached the end, and exitStatus is where the loops stop.
    ASSERT_NE(options, lines.end());
    ASSERT_NE(exitStatus, lines.end());
    // 2 + 19 + 2 = 23, the zero-based column where descriptions start, which leaves them 57
    // characters of the 80. An option with longer names would move this column and needs this line
    // changed.
    const std::size_t column = std::string("  --timeout <SECONDS>  ").size();  // the longest names, a blank, a blank
    std::string description;
    std::vector<std::string> names;
    for (auto line = options + 1; line != exitStatus; ++line) {
        // The range also takes in the "Arguments:" part, whose FILE and RATE entries share the
        // layout and so end the list of names.
        if (line->empty() || *line == "Arguments:") continue;
        EXPECT_LE(line->size(), 80u) << *line;
        // Must come before the calls of at(column), which throw on a shorter line.
        ASSERT_GT(line->size(), column) << *line;
        EXPECT_NE(line->at(column), ' ') << *line;
        EXPECT_EQ(line->at(column - 1), ' ') << *line;
        // Two blanks end the names, since a single one occurs inside them, as in "-h, --help". For
        // "--port <NAME>" the search from index 2 stops at 15, and 15 - 2 = 13 characters are
        // taken. On a continuation line it stops at 2 at once and the name is empty.
        const std::string name = line->substr(2, line->find("  ", 2) - 2);
        // A blank at index 2 marks a continuation of the description above, which adds no name.
        if (line->at(2) != ' ') names.push_back(name);
    }
    // Names and order are both compared, so an option added to the help, removed from it or moved
    // needs the same change here.
    EXPECT_EQ(names, (std::vector<std::string>{"-h, --help",
                                               "-V, --version",
                                               "--port <NAME>",
                                               "--list-ports",
                                               "--identify",
                                               "--gang",
                                               "--wait <SECONDS>",
                                               "--repeat",
                                               "--attempts <N>",
                                               "--expect-boot <VER>",
                                               "--log <FILE>",
                                               "--timeout <SECONDS>",
                                               "--prepare-wait <MS>",
                                               "--window-timing",
                                               "-q, --quiet",
                                               "-v, --verbose",
                                               "--json",
                                               "--trace <FILE>",
                                               "--trace-full",
                                               "--serve <ADDRESS>",
                                               "--dry-run",
                                               "FILE",
                                               "RATE"}));
    // A description is broken at a blank, which goes: no line ends in one.
    for (auto line = options + 1; line != exitStatus; ++line) EXPECT_FALSE(line->ends_with(' ')) << *line;
}

}  // namespace
}  // namespace quillon::test
