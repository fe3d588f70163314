/*
 * Turns the command line into checked options, a request for help or one line saying why it was
 * refused, and holds the usage text. ParseCommandLine walks the arguments once from left to right,
 * matching each option to a field of a single options object and writing the value through a
 * pointer to it. Rules about a text's form or about two options together wait until the walk is
 * over, so they judge the final values. The first fault found ends the parse.
 */
#include "tools/devsim/Options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "link/Protocol.h"

namespace quillon::devsim {
namespace {

constexpr unsigned kLongestDelayMs = 3'600'000;
// Bounds both --reply and --stray; their error messages and the usage text spell the figure out,
// so change them together.
constexpr std::size_t kLongestReply = 99;

bool IsPrintable(std::string_view text)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E. An empty text passes, so callers have to rule that out themselves.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Decimal digits only, within [lowest, highest].
std::optional<unsigned> ParseCount(std::string_view text, unsigned lowest, unsigned highest)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned value from_chars takes no sign, blank or prefix and stops at the first
    // character that is not a digit. Comparing the end pointer is what refuses "12x", which would
    // otherwise pass as 12; a number too big for unsigned comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

ParsedCommandLine Refuse(std::string why)
{
    ParsedCommandLine parsed;
    parsed.Error = std::move(why);
    return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[])
{
    DevsimOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // An option's kind is told by which lookup finds it: a flag here, a text or a number
        // further down. A new option needs an entry in one of these tables and a line in the usage
        // text. An option given twice is simply written again, so the last value wins.
        bool* flag = option == "--exit-after-finish" ? &options.ExitAfterFinish
                     : option == "--silent"          ? &options.Silent
                     : option == "--echo"            ? &options.Echo
                     : option == "--split"           ? &options.Split
                     : option == "--crlf"            ? &options.Crlf
                     : option == "--verbose"         ? &options.Verbose
                                                     : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        // Help wins over whatever follows it and skips the checks after the loop, but an earlier
        // fault has already returned: "--help --bogus" asks for help, "--bogus --help" is refused.
        if (option == "--help" || option == "-h") {
            ParsedCommandLine parsed;
            parsed.HelpAsked = true;
            return parsed;
        }

        std::string* text = option == "--identity"   ? &options.Identity
                            : option == "--reply"    ? &options.Reply
                            : option == "--link"     ? &options.LinkPath
                            : option == "--log"      ? &options.LogPath
                            : option == "--image"    ? &options.ImagePath
                            : option == "--timing"   ? &options.TimingPath
                            : option == "--rate-log" ? &options.RateLogPath
                            : option == "--stray"    ? &options.Stray
                                                     : nullptr;
        unsigned* number = option == "--error-at"          ? &options.ErrorAt
                           : option == "--garbage-at"      ? &options.GarbageAt
                           : option == "--stray-at"        ? &options.StrayAt
                           : option == "--hangup-after"    ? &options.HangupAfter
                           : option == "--reset-at"        ? &options.ResetAt
                           : option == "--delay-ms"        ? &options.DelayMs
                           : option == "--split-ms"        ? &options.SplitPauseMs
                           : option == "--lf-delay"        ? &options.LfDelayMs
                           : option == "--baud"            ? &options.Baud
                           : option == "--faulty-upgrades" ? &options.FaultyUpgrades
                                                           : nullptr;
        // MuteAfter is optional rather than a plain number, because 0 is a meaningful value for
        // it, so it cannot share the table of unsigned pointers.
        const bool isMute = option == "--mute-after";
        if (!text && !number && !isMute) return Refuse("unknown option " + std::string(option));
        if (i + 1 >= argc) return Refuse(std::string(option) + " needs a value");
        // Steps past the value so that the loop does not read it as an option. The value is taken
        // whatever it looks like: "--log --echo" logs to a file called "--echo" and turns no echo
        // on.
        const std::string_view value = argv[++i];

        if (text) {
            *text = value;
            // The length checks after the loop test only the upper limit for --reply and --stray,
            // so this is what enforces their lower limit of 1.
            if (text->empty()) return Refuse(std::string(option) + " needs a non-empty value");
            continue;
        }
        // The device model reads a page number or baud rate of 0 as not asked for, and
        // FaultyUpgrades 0 as faults that never pass, so 0 cannot be typed for those. For
        // --mute-after it means that no page frame is answered.
        const unsigned lowest = isMute ? 0u : 1u;
        const bool isPause = option == "--delay-ms" || option == "--split-ms" || option == "--lf-delay";
        // Both limits fit a 32-bit unsigned, and the pause limit comes to one hour.
        const unsigned highest = isPause ? kLongestDelayMs : 1'000'000'000u;
        const std::optional<unsigned> count = ParseCount(value, lowest, highest);
        if (!count) {
            return Refuse(std::string(option) + " needs a whole number from " + std::to_string(lowest) + " to " +
                          std::to_string(highest) + ", not \"" + std::string(value) + "\"");
        }
        if (isMute) {
            options.MuteAfter = *count;
        } else {
            *number = *count;
        }
        // Giving a pause length turns splitting on by itself. The old value is kept in the
        // expression so that a later option does not undo an earlier --split.
        options.Split = options.Split || option == "--split-ms";
    }

    // The length is compared first, so front() is reached only for a text of the right size. The
    // default identity goes through the same check when the option is not given.
    if (options.Identity.size() != protocol::kIdentityReplyLength ||
        options.Identity.front() != protocol::kReplyIdentity || !IsPrintable(options.Identity)) {
        return Refuse("--identity needs exactly 9 printable characters starting with \"<\"");
    }
    if (options.Reply.size() > kLongestReply || !IsPrintable(options.Reply)) {
        return Refuse("--reply needs 1 to 99 printable characters");
    }
    if (options.Stray.size() > kLongestReply || !IsPrintable(options.Stray)) {
        return Refuse("--stray needs 1 to 99 printable characters");
    }
    // Tested after the loop so that the two options may come in either order.
    if (options.LfDelayMs && !options.Crlf) return Refuse("--lf-delay needs --crlf");
    ParsedCommandLine parsed;
    parsed.Options = std::move(options);
    return parsed;
}

std::string UsageText()
{
    // The text names the page geometry in figures.
    static_assert(kPageTextSize == 520 && kPageDataSize == 256);
    // A raw string, so the backslash in \xHH is printed as it stands and a closing parenthesis
    // directly followed by a double quote would end the text early. Limits and defaults quoted in
    // it are typed by hand; apart from the page sizes asserted above, nothing here ties them to
    // the code.
    return R"(Usage: quillon-devsim [options]

The device's boot software, simulated on a pseudo-terminal. The first line on stdout is
the path of the terminal to open. Runs until SIGINT or SIGTERM.

  --link PATH          also make a symlink PATH to the terminal (removed on exit)
  --identity TEXT      the answer to the probe command: 9 printable characters starting
                       with "<", characters 5-8 being the version (default "<QBL1.07R")
  --reply TEXT         the answer to a good page frame (default ".")
  --log FILE           one line per message received: the command ("X11Y", "X44Y",
                       "X99Y"), the 520 characters of a good page frame's text, or "? "
                       and anything else (bytes outside 0x20-0x7E and "\" as \xHH)
  --image FILE         on exit, the pages received as Intel HEX, each page at byte
                       address page address * 256
  --timing FILE        one line per event, microseconds from the start first: "in"
                       and the message's first 4 bytes when its first byte arrived
                       ("in page" for a page frame), "out" when an answer was written
  --rate-log FILE      the line rate the tool's end of the terminal is set to (9600), a
                       line when a message arrives and finds it changed
  --exit-after-finish  exit once the finish command "X99Y" has arrived
  --verbose            a line per message on stderr

Faults. N counts good page frames from 1 in the order received (a resent page counts
again); a page frame that fails its checks is answered ":" and not counted.
  --silent             answer nothing at all
  --error-at N         answer ":" to page N (the page is not stored)
  --garbage-at N       answer "?", a reply the tool does not recognise, to page N
  --stray-at N         send a line of noise, "#!", before the answer to page N; the
                       answer follows 20 ms later, so that the tool reads them apart
  --stray TEXT         the noise that --stray-at sends (1 to 99 printable characters)
  --reset-at N         answer page N with the identity line, as a device that has reset
                       into its boot software, and no page frame after it
  --mute-after N       answer no page frame after page N (0: none); commands are
                       still answered
  --hangup-after N     after answering page N, hang up the line and exit 0
  --faulty-upgrades N  the page faults above (--error-at, --garbage-at, --stray-at,
                       --reset-at, --mute-after, --hangup-after) hold for the first N
                       upgrades only, each beginning with the prepare command "X44Y";
                       after them the device takes every page, as a device whose fault
                       has passed
  --echo               send every received byte straight back, as some adapters do
  --split              write replies one byte at a time, 2 ms apart, so that the tool
                       reads each reply (the identity reply too) in one-byte pieces
  --split-ms MS        as --split, with MS ms between the bytes
  --crlf               end replies with CR LF instead of CR
  --lf-delay MS        with --crlf, write the LF on its own MS ms after the CR, so that
                       the tool reads it in a later read than the CR
  --delay-ms MS        device time per good page before its answer, in ms
  --baud N             a modelled line: an answer leaves no earlier than the message
                       would have taken to arrive at N bit/s (10 bits per byte)

Exit status: 0 after a signal, the finish command or a hang-up; 1 on a failure of the
terminal or a file; 2 on a usage error.
)";
}

}  // namespace quillon::devsim
