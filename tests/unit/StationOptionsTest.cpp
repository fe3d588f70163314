// The station's options on quillon-flash's command line: --attempts, --expect-boot and
// --log as read, and each way of writing them wrong named in one sentence.
#include <gtest/gtest.h>

#include "flash/CommandLine.h"

namespace quillon::test {
namespace {

// Puts the program's name in front, where a real command line has it, so the rows list only what a
// user types after it. The list is taken by value because it is changed here.
FlashCommandLine Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "quillon-flash");
    return ParseFlashCommandLine(arguments);
}

TEST(StationOptions, AreReadAsGiven)
{
    // Options left out keep their defaults: one attempt, no expected version, no log. Values are
    // read both as the next word and after "=", 100 is the highest count allowed, and a log named
    // "-" is handed on as it stands.
    const struct {
        std::vector<std::string> arguments;
        unsigned attempts;
        const char* expectBoot;
        const char* log;
    } cases[] = {
        {{"x.hex"}, 1, "", ""},
        {{"--attempts", "3", "x.hex"}, 3, "", ""},
        {{"--attempts=100", "x.hex"}, 100, "", ""},
        {{"--expect-boot", "1.07", "x.hex"}, 1, "1.07", ""},
        {{"--expect-boot", "A 1b", "x.hex"}, 1, "A 1b", ""},  // four characters, as the probe tells them
        {{"--log", "line.jsonl", "--repeat", "x.hex"}, 1, "", "line.jsonl"},
        {{"--log=-", "x.hex"}, 1, "", "-"},
    };
    for (const auto& c : cases) {
        const FlashCommandLine parsed = Parse(c.arguments);
        // Stops at the first row that is refused, since the options of a refused command line
        // would tell nothing.
        ASSERT_EQ(parsed.Error, "") << c.arguments.front();
        EXPECT_EQ(parsed.What, FlashCommandLine::Action::Upgrade);
        EXPECT_EQ(parsed.Options.Attempts, c.attempts) << c.arguments.front();
        EXPECT_EQ(parsed.Options.ExpectBoot, c.expectBoot) << c.arguments.front();
        EXPECT_EQ(parsed.Options.LogPath, c.log) << c.arguments.front();
    }
    // A query may name the boot software it expects.
    const FlashCommandLine query = Parse({"--identify", "--expect-boot", "1.07"});
    EXPECT_EQ(query.What, FlashCommandLine::Action::Identify);
    EXPECT_EQ(query.Options.ExpectBoot, "1.07");
}

TEST(StationOptions, EachFaultIsNamedInOneSentence)
{
    // The refusals for one option differ only in the quoted value before these words, so each row
    // adds its own.
    const std::string attempts = " is no number of attempts: --attempts needs a whole number from 1 to 100.";
    const std::string version =
        " is no boot software version: --expect-boot needs one as the probe tells it, four characters such as 1.07.";
    // 0 and 101 lie just outside the range, and 99999999999 is more than 32 bits hold yet gets the
    // same sentence. "-1" after --attempts is taken as its value, not as another option. "1.0"
    // with a tab has the right length of four, so it is the tab that has it refused, and the
    // message shows it as \x09 to keep the sentence readable.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--attempts", "0", "x.hex"}, "\"0\"" + attempts},
        {{"--attempts", "101", "x.hex"}, "\"101\"" + attempts},
        {{"--attempts", "2.5", "x.hex"}, "\"2.5\"" + attempts},
        {{"--attempts", "-1", "x.hex"}, "\"-1\"" + attempts},
        {{"--attempts=", "x.hex"}, "\"\"" + attempts},
        {{"--attempts", "99999999999", "x.hex"}, "\"99999999999\"" + attempts},
        {{"--expect-boot", "1.7", "x.hex"}, "\"1.7\"" + version},
        {{"--expect-boot", "1.07R", "x.hex"}, "\"1.07R\"" + version},
        {{"--expect-boot", "1.0\t", "x.hex"}, "\"1.0\\x09\"" + version},
        {{"--log", "", "x.hex"}, "An empty file name after --log."},
        {{"--identify", "--attempts", "2"}, "--attempts with --identify, which probes and ends: leave it out."},
        {{"--identify", "--log", "line.jsonl"}, "--log with --identify, which probes and ends: leave it out."},
        {{"--dry-run", "--log", "l", "x.hex"},
         "--log with --dry-run, which opens no port and prints pages only: leave it out."},
        {{"--dry-run", "--attempts", "2", "x.hex"},
         "--attempts with --dry-run, which opens no port and prints pages only: leave it out."},
        {{"--dry-run", "--expect-boot", "1.07", "x.hex"},
         "--expect-boot with --dry-run, which opens no port and prints pages only: leave it out."},
    };
    for (const auto& c : cases) {
        const FlashCommandLine parsed = Parse(c.arguments);
        // Rows are labelled by their expected sentence because many begin with the same option.
        EXPECT_EQ(parsed.What, FlashCommandLine::Action::UsageError) << c.error;
        EXPECT_EQ(parsed.Error, c.error);
    }
}

TEST(StationOptions, TheHelpTellsTheirExitStatuses)
{
    // The leading newline and spaces pin each status to the start of its line in the help. Only
    // the text for 9 also ends in a newline, so nothing may follow it on that line.
    const std::string help = FlashHelpText();
    for (const char* line : {"\n    8  the device's boot software is not the version --expect-boot names",
                             "\n    9  the log (--log) could not be written: no more devices were taken\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace quillon::test
