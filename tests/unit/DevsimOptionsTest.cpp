// The command line of the simulated device: what each option sets, and which command
// lines are refused with which reason.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/devsim/Options.h"

namespace quillon::test {
namespace {

using devsim::DevsimOptions;
using devsim::ParsedCommandLine;

ParsedCommandLine Parse(const std::vector<std::string>& arguments)
{
    // Element 0 stands for the program name, as in main. The other pointers refer to the caller's
    // strings, which therefore have to live through the parse; the count marks the end, as no null
    // pointer is appended.
    std::vector<const char*> argv{"quillon-devsim"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return devsim::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The options that differ from the defaults, as "Name" or "Name=value", in a fixed order.
std::string Differences(const DevsimOptions& o)
{
    // The defaults come from the options type itself, so the table below need not repeat them.
    const DevsimOptions d;
    std::string text;
    // Puts a space before each item but the first: "Identity=<XYZ2.31Q" followed by "Reply=A"
    // becomes "Identity=<XYZ2.31Q Reply=A".
    const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : " ") + item; };
    // An option given with its default value leaves no trace in the text, so a case has to choose
    // another value to show that the option is read.
    const auto words = [&](const char* name, const std::string& given, const std::string& fallback) {
        if (given != fallback) add(std::string(name) + "=" + given);
    };
    // Has no fallback to compare with and so relies on flags being off by default; one that was on
    // would appear even for an empty command line.
    const auto flag = [&](const char* name, bool value) {
        if (value) add(name);
    };
    const auto number = [&](const char* name, unsigned value, unsigned fallback) {
        if (value != fallback) add(std::string(name) + "=" + std::to_string(value));
    };
    // The order of these calls is the order of the expected texts, whatever the order on the
    // command line: --reset-at 4 before --stray still gives "Stray=noise of 12ch ResetAt=4". A new
    // option needs a call here, or its cases could not see it being set.
    words("Identity", o.Identity, d.Identity);
    words("Reply", o.Reply, d.Reply);
    words("Link", o.LinkPath, d.LinkPath);
    words("Log", o.LogPath, d.LogPath);
    words("Image", o.ImagePath, d.ImagePath);
    words("Timing", o.TimingPath, d.TimingPath);
    words("RateLog", o.RateLogPath, d.RateLogPath);
    words("Stray", o.Stray, d.Stray);
    flag("ExitAfterFinish", o.ExitAfterFinish);
    flag("Silent", o.Silent);
    flag("Echo", o.Echo);
    flag("Split", o.Split);
    flag("Crlf", o.Crlf);
    flag("Verbose", o.Verbose);
    number("ErrorAt", o.ErrorAt, d.ErrorAt);
    number("GarbageAt", o.GarbageAt, d.GarbageAt);
    number("StrayAt", o.StrayAt, d.StrayAt);
    number("ResetAt", o.ResetAt, d.ResetAt);
    number("HangupAfter", o.HangupAfter, d.HangupAfter);
    // Tests for presence and not for a value, because 0 is a real choice here: the device is mute
    // from the first page on.
    if (o.MuteAfter) add("MuteAfter=" + std::to_string(*o.MuteAfter));
    number("DelayMs", o.DelayMs, d.DelayMs);
    number("SplitPauseMs", o.SplitPauseMs, d.SplitPauseMs);
    number("LfDelayMs", o.LfDelayMs, d.LfDelayMs);
    number("Baud", o.Baud, d.Baud);
    number("FaultyUpgrades", o.FaultyUpgrades, d.FaultyUpgrades);
    return text;
}

struct CommandLineCase {
    const char* Name;
    std::vector<std::string> Arguments;
    // Accepted: the options that differ from the defaults (see Differences). Refused:
    // "refused: " and the reason given.
    std::string Outcome;
};

void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Several limits are tested from both sides: a reply of 99 characters passes and one of 100 is
// refused, a delay of 3600000 passes and 3600001 is refused. Page numbers start at 1, but
// --mute-after also takes 0. --split-ms switches Split on by itself, whereas --lf-delay demands
// --crlf; as that may come before or after it, the check has to wait until the whole line is read.
const CommandLineCase kCommandLineCases[] = {
    // Accepted.
    {"Nothing", {}, ""},
    {"ChosenAnswers", {"--identity", "<XYZ2.31Q", "--reply", "A"}, "Identity=<XYZ2.31Q Reply=A"},
    {"LongestReply", {"--reply", std::string(99, 'r')}, "Reply=" + std::string(99, 'r')},
    {"Files",
     {"--link", "l", "--log", "g", "--image", "i", "--timing", "t", "--rate-log", "r"},
     "Link=l Log=g Image=i Timing=t RateLog=r"},
    {"EveryFlag",
     {"--exit-after-finish", "--silent", "--echo", "--split", "--crlf", "--verbose"},
     "ExitAfterFinish Silent Echo Split Crlf Verbose"},
    {"PageFaults",
     {"--error-at", "1", "--garbage-at", "2", "--stray-at", "3", "--hangup-after", "1000000000", "--mute-after", "0"},
     "ErrorAt=1 GarbageAt=2 StrayAt=3 HangupAfter=1000000000 MuteAfter=0"},
    {"ResetAndItsNoise", {"--reset-at", "4", "--stray", "noise of 12ch"}, "Stray=noise of 12ch ResetAt=4"},
    {"AFaultThatPasses", {"--mute-after", "4", "--faulty-upgrades", "1"}, "MuteAfter=4 FaultyUpgrades=1"},
    {"LaterValueWins", {"--error-at", "2", "--error-at", "5"}, "ErrorAt=5"},
    {"LongestDelay", {"--delay-ms", "3600000", "--baud", "57600"}, "DelayMs=3600000 Baud=57600"},
    {"SplitWithItsPause", {"--split-ms", "5"}, "Split SplitPauseMs=5"},
    {"LateLineFeed", {"--crlf", "--lf-delay", "40"}, "Crlf LfDelayMs=40"},
    {"LateLineFeedBeforeCrlf", {"--lf-delay", "40", "--crlf"}, "Crlf LfDelayMs=40"},
    {"SplitAndLateLineFeed", {"--split", "--crlf", "--lf-delay", "40"}, "Split Crlf LfDelayMs=40"},
    // Refused.
    {"UnknownOption", {"--bogus"}, "refused: unknown option --bogus"},
    {"PlainArgument", {"device"}, "refused: unknown option device"},
    {"MissingValue", {"--log"}, "refused: --log needs a value"},
    {"EmptyPath", {"--image", ""}, "refused: --image needs a non-empty value"},
    {"IdentityTooShort",
     {"--identity", "<SHORT"},
     "refused: --identity needs exactly 9 printable characters starting with \"<\""},
    {"IdentityWithoutLessThan",
     {"--identity", "QBL1.07R<"},
     "refused: --identity needs exactly 9 printable characters starting with \"<\""},
    {"IdentityNotPrintable",
     {"--identity", "<QBL1.07\x7F"},
     "refused: --identity needs exactly 9 printable characters starting with \"<\""},
    {"ReplyWithCarriageReturn", {"--reply", "\r"}, "refused: --reply needs 1 to 99 printable characters"},
    {"ReplyTooLong", {"--reply", std::string(100, 'r')}, "refused: --reply needs 1 to 99 printable characters"},
    {"StrayWithCarriageReturn", {"--stray", "a\rb"}, "refused: --stray needs 1 to 99 printable characters"},
    {"PageZero", {"--error-at", "0"}, "refused: --error-at needs a whole number from 1 to 1000000000, not \"0\""},
    {"NotANumber", {"--baud", "fast"}, "refused: --baud needs a whole number from 1 to 1000000000, not \"fast\""},
    {"SignedNumber",
     {"--garbage-at", "+3"},
     "refused: --garbage-at needs a whole number from 1 to 1000000000, not \"+3\""},
    {"TrailingJunk",
     {"--mute-after", "1x"},
     "refused: --mute-after needs a whole number from 0 to 1000000000, not \"1x\""},
    {"NegativeDelay", {"--delay-ms", "-5"}, "refused: --delay-ms needs a whole number from 1 to 3600000, not \"-5\""},
    {"DelayTooLong",
     {"--delay-ms", "3600001"},
     "refused: --delay-ms needs a whole number from 1 to 3600000, not \"3600001\""},
    {"SplitWithoutPause", {"--split-ms", "0"}, "refused: --split-ms needs a whole number from 1 to 3600000, not \"0\""},
    {"LateLineFeedWithoutCrlf", {"--lf-delay", "40"}, "refused: --lf-delay needs --crlf"},
    {"LateLineFeedAtOnce",
     {"--crlf", "--lf-delay", "0"},
     "refused: --lf-delay needs a whole number from 1 to 3600000, not \"0\""},
};

// The two help tests at the end use the same suite name without this fixture; the table's cases
// run as Options/DevsimCommandLine.
class DevsimCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(DevsimCommandLine, AcceptsOrRefuses)
{
    const ParsedCommandLine parsed = Parse(GetParam().Arguments);
    // No case in the table asks for help, so missing options here can mean just a refusal.
    EXPECT_FALSE(parsed.HelpAsked);
    // Both outcomes become one text, so a failure shows more than a mismatch: a line accepted by
    // mistake shows the options it set, and a line refused by mistake shows the reason.
    EXPECT_EQ(parsed.Options ? Differences(*parsed.Options) : "refused: " + parsed.Error, GetParam().Outcome);
}

// The Name fields become part of the test names, so two cases must not share one.
INSTANTIATE_TEST_SUITE_P(Options, DevsimCommandLine, ::testing::ValuesIn(kCommandLineCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& tested) { return tested.param.Name; });

TEST(DevsimCommandLine, HelpWinsOverTheOptionsBeforeIt)
{
    for (const char* help : {"--help", "-h"}) {
        // Arguments are read from left to right: --crlf is accepted, the help option ends the
        // reading, and --bogus behind it is not reported.
        const ParsedCommandLine parsed = Parse({"--crlf", help, "--bogus"});
        EXPECT_TRUE(parsed.HelpAsked) << help;
        // The options are missing after a help request just as after a refusal, so HelpAsked is
        // what tells the two apart.
        EXPECT_FALSE(parsed.Options) << help;
    }
    // In the other order the unknown option comes first and the line is refused before --help is
    // reached.
    EXPECT_FALSE(Parse({"--bogus", "--help"}).HelpAsked);
}

TEST(DevsimCommandLine, HelpListsEveryOption)
{
    const std::string help = devsim::UsageText();
    for (const char* option : {"--link",
                               "--identity",
                               "--reply",
                               "--log",
                               "--image",
                               "--timing",
                               "--exit-after-finish",
                               "--verbose",
                               "--silent",
                               "--error-at",
                               "--garbage-at",
                               "--stray-at",
                               "--mute-after",
                               "--hangup-after",
                               "--stray",
                               "--reset-at",
                               "--echo",
                               "--split",
                               "--split-ms",
                               "--crlf",
                               "--lf-delay",
                               "--delay-ms",
                               "--baud",
                               "--faulty-upgrades"}) {
        // The line break and two spaces require the option to open a line of its own in the help
        // text, so a mention inside another description does not count. The space after it keeps a
        // longer name from matching: without it, --stray would be found in --stray-at and --split
        // in --split-ms.
        EXPECT_NE(help.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace quillon::test
