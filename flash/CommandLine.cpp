/*
 * Turns the program's arguments into one FlashCommandLine, which holds an action with its options
 * or a usage error of one line, and builds the help and version texts. The arguments pass through
 * three stages: Prepare checks them against the option table and rewrites "--name=value" as two
 * arguments, Given hands the result to the CLI11 parser, and ParseFlashCommandLine reads the
 * values and refuses combinations that do not fit together. The same table feeds all three stages
 * and the help, so an option's spelling and whether it takes a value are stated once. Prepare has
 * to come before Given, because its findings are reported in this program's own words and Given is
 * built only from a line without them. Nothing here opens a port or a file: a refusal is returned
 * to the caller as text.
 */
#include "flash/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "app/RateArguments.h"
#include "flash/PortFacts.h"
#include "link/Protocol.h"
#include "platform/CommandLineText.h"
#include "platform/NetworkPortName.h"
#include "platform/PortListing.h"
#include "platform/SerialPort.h"

#ifndef QUILLON_VERSION
// Stands in when the build defines no version. A definition from the build has to be a string
// literal too, since FlashVersionText appends it to a std::string.
#define QUILLON_VERSION "unknown"
#endif

namespace quillon {

namespace {

// Used for the version line alone: the usage and the examples spell the program's name out, so a
// new name has to be entered there as well.
constexpr const char* kProgram = "quillon-flash";

// Wrapped by hand and printed as it stands. It has no line end of its own, because FlashHelpText
// adds the line end and the blank line that follow it.
constexpr const char* kDescription =
    "Upgrades the firmware of a device on a serial port from an Intel HEX file: checks the\n"
    "file, finds the port on which the device's boot software answers, sends the image page\n"
    "by page and reports the outcome. It says which ports it searches and probes, where it\n"
    "found the device, how far the transfer is, and ends with DONE or ERROR on stdout; the\n"
    "reason for a failure and what to do about it go to stderr. With --identify, it only\n"
    "asks which device answers where, and writes nothing else to it.";

// The help's words for what differs between the systems: how ports are named and listed,
// what stops a program. The Linux ones hold for every other system.
#ifdef _WIN32
// Stopped by the user: what stops a console program on Windows.
#define QUILLON_INTERRUPTED                                                         \
    "  130  interrupted (Ctrl-C, Ctrl-Break or the console window closing); with\n" \
    "       --repeat, an upgrade was cut short and none failed\n"
// Windows names no port by a stable link: the record's field is the same on every system,
// and always null there.
#define QUILLON_PORT_BY_ID "port_by_id (Linux's /dev/serial/by-id name, always null on Windows)"
// What SetupAPI tells: no access, no stable names, USB ids only where it knows the adapter.
#define QUILLON_LIST_PORTS_EXAMPLE "the COM ports, and USB adapters' ids where Windows knows them"
// These are macros and not constants because the compiler joins neighbouring string literals, and
// a const char* could not be spliced into the middle of the texts below.
#define QUILLON_EXAMPLE_PORT "COM3"
#define QUILLON_EXAMPLE_PAD "        "  // as long as /dev/ttyUSB0 is, less COM3
// Goes into the middle of --port's description, after "of the machine" and before " usb:VID:PID".
// It therefore starts with a blank and ends with a full stop.
#define QUILLON_PORT_NAMES                                                                                      \
    " (whose search leaves out Bluetooth serial ports: opening one takes seconds and fails without its paired " \
    "device). Repeat it to probe several, in the order given."
#define QUILLON_LIST_PORTS_TEXT                                                                                    \
    "List the ports that would be probed, in probing order (USB adapters first), one per line: the COM port and, " \
    "for a USB adapter, its ids, manufacturer, product and serial number where Windows tells them, and whether "   \
    "it is a Bluetooth serial port, which the search leaves out. Takes no FILE."
#else
// Both branches have to define the same seven names, since the texts below use them without asking
// for the system. This one ends with a line end because it closes the list of exit statuses.
#define QUILLON_INTERRUPTED \
    "  130  interrupted (SIGINT, SIGTERM); with --repeat, an upgrade was cut short and none failed\n"
#define QUILLON_PORT_BY_ID "port_by_id"
#define QUILLON_LIST_PORTS_EXAMPLE "the ports, their names and ids, and access"
#define QUILLON_EXAMPLE_PORT "/dev/ttyUSB0"
// Empty because the port name here is itself the longest one, so the explanation beside the
// example already stands in its column.
#define QUILLON_EXAMPLE_PAD ""
#define QUILLON_PORT_NAMES                                                                                 \
    " (whose search leaves out the system's console and login terminals). Repeat it to probe several, in " \
    "the order given; two names of one device (a link and its target) are one port."
#define QUILLON_LIST_PORTS_TEXT                                                                                     \
    "List the ports that would be probed, in probing order (USB adapters first), one per line: the path, its "      \
    "/dev/serial/by-id name, USB ids, manufacturer, product, serial number, whether this user may open it (and if " \
    "not, why), and whether it is the system's console, which the search leaves out. Takes no FILE."
#endif

// Scripts can branch on these numbers, so the list has to change together with the code that
// returns them. The line for 130 comes from the macro at the end, which brings its own line end.
constexpr const char* kExitStatuses =
    "Exit status:\n"
    "    0  done: the device took the whole image and the finish command was sent\n"
    "       (with --identify: a device answered)\n"
    "    1  any other failure; with --repeat, a device failed\n"
    "    2  usage error: the command line could not be understood\n"
    "    3  file error: the HEX file is misnamed, missing or invalid; nothing was sent\n"
    "    4  no serial port was found, or the port cannot be opened\n"
    "    5  no device answered the probe\n"
    "    6  the device refused a page or stopped answering\n"
    "    7  the port failed or the device went away during the upgrade\n"
    "    8  the device's boot software is not the version --expect-boot names; only the\n"
    "       probe was sent to it\n"
    "    9  the log (--log) could not be written: no more devices were taken\n" QUILLON_INTERRUPTED;

// Lines with a port name are put together from pieces: the name has a different length on each
// system, and a pad follows it where the explanation has to stay in its column.
constexpr const char* kExamples =
    "Examples:\n"
    "  quillon-flash firmware.hex                        probe every serial port\n"
    "  quillon-flash --port " QUILLON_EXAMPLE_PORT " firmware.hex    " QUILLON_EXAMPLE_PAD
    "probe this port only\n"
    "  quillon-flash --port usb:0403:6001 firmware.hex   the port of the adapter with these USB ids\n"
    "  quillon-flash --list-ports                        " QUILLON_LIST_PORTS_EXAMPLE
    "\n"
    "  quillon-flash --identify                          which device answers where; nothing written\n"
    "  quillon-flash --port rfc2217://station-4:4001 firmware.hex   a port that ser2net serves\n"
    "  quillon-flash --trace wire.log --port " QUILLON_EXAMPLE_PORT
    " firmware.hex   every byte over the line\n"
    "  quillon-flash --gang --port usb:0403:6001 firmware.hex   every such adapter at once\n"
    "  quillon-flash --port " QUILLON_EXAMPLE_PORT
    " firmware.hex 9600   another line rate\n"
    "  quillon-flash --quiet --timeout 5 firmware.hex    DONE or ERROR; give up on a page after 5 s\n"
    "  quillon-flash --json --port " QUILLON_EXAMPLE_PORT
    " firmware.hex >> records.jsonl   a record per device\n"
    "  quillon-flash --wait 60 firmware.hex              start now, plug the device in within a minute\n"
    "  quillon-flash --repeat --json firmware.hex >> line.jsonl   a station: device after device\n"
    "  quillon-flash --repeat --log line.jsonl --attempts 3 --expect-boot 1.07 firmware.hex\n"
    "                                 a station that keeps each record on the disk, tries a failing\n"
    "                                 device up to three times and takes boot software 1.07 only\n"
    "  quillon-flash --dry-run firmware.hex              the pages that would be sent\n";

// An option as the parser knows it and --help lists it.

// The options, in the order --help lists them.
enum Option : std::size_t {
    // Each value is the index of the option's row in kOptions and of its pointer in Given, so both
    // lists must keep the same order. A new enumerator goes before kOptionCount. The compiler
    // accepts an array with a row too few and fills it with null pointers, which LongOption and
    // Given would then read as a name.
    kHelp,
    kVersion,
    kPort,
    kListPorts,
    kIdentify,
    kGang,
    kWait,
    kRepeat,
    kAttempts,
    kExpectBoot,
    kLog,
    kTimeout,
    kPrepareWait,
    kWindowTiming,
    kQuiet,
    kVerbose,
    kJson,
    kTrace,
    kTraceFull,
    kServe,
    kDryRun,
    kOptionCount
};

// A row holds the short letter or null, the long name without its dashes, the name of the value or
// null, and the help text. The null in the third place is what makes an option a flag, both for
// Prepare and for the parser. A row in the wrong place gives its option the meaning of another
// one.
constexpr std::array<OptionText, kOptionCount> kOptions{{
    {"h", "help", nullptr, "Show this help and exit."},
    {"V", "version", nullptr, "Show the version and exit."},
    {nullptr, "port", "NAME",
     "Probe this port instead of every serial port of the machine" QUILLON_PORT_NAMES
     " usb:VID:PID or usb:VID:PID:SERIAL (ids in hexadecimal) names the port of every USB "
     "adapter that matches. A port served over the network (by ser2net) is tcp://HOST:PORT (raw: the server's "
     "line settings) or rfc2217://HOST:PORT (the line settings sent along); an IPv6 address goes in brackets: "
     "rfc2217://[::1]:4000."},
    {nullptr, "list-ports", nullptr, QUILLON_LIST_PORTS_TEXT},
    {nullptr, "identify", nullptr,
     "Probe only: find the port on which the device's boot software answers and print the port and its boot "
     "software version (status 0), or status 5 when no device answered. Nothing but the probe reaches the device. "
     "Takes no FILE; goes with --port, --wait, --gang, --json and --expect-boot (status 8 for another version)."},
    {nullptr, "gang", nullptr,
     "Upgrade the device on every port given with --port at the same time, each port on its own. Prints a line "
     "per port as each ends; exits 0 only when every device succeeded, otherwise with the status of the first "
     "failure in port order."},
    {nullptr, "wait", "SECONDS",
     "Search for the device pass after pass until one answers or SECONDS have passed (default: one pass), so that "
     "the command can start before the device is plugged in."},
    {nullptr, "repeat", nullptr,
     "A station on a production line: after each device's result, wait until that device is taken away (its port "
     "gone or made anew, or its probe unanswered), so that a failed board left in place is not upgraded again, "
     "then start again with the next (searching until one answers, or for --wait SECONDS), printing a result line "
     "or JSON object per device, until interrupted; then print how many devices were upgraded, failed and "
     "interrupted, and exit 1 if one failed, 130 if an upgrade was cut short, 0 otherwise."},
    {nullptr, "attempts", "N",
     "Upgrade a device whose upgrade failed for a reason that may pass (a page unanswered or refused, the device "
     "reset, the port failed) again from the probe, on its port, up to N attempts in all (default 1), before it "
     "counts as failed. A device that answered \"N\" for pages, a file refused and a search that found no device "
     "are not tried again. Each attempt has its result: an attempt that is tried again ends without DONE or ERROR "
     "(its JSON object says \"final\": false)."},
    {nullptr, "expect-boot", "VER",
     "Upgrade only a device whose boot software answers the probe with this version VER (four characters, as the "
     "probe tells them: 1.07); another is refused with status 8 before anything but the probe reaches it, so that "
     "a station set up for one product never writes its image into another."},
    {nullptr, "log", "FILE",
     "Append each device's record (each attempt's) to FILE, a JSON object per line as --json prints it, and have "
     "it on the disk before the next run starts, so that a power cut loses at most the device under way. A "
     "station started again on the same FILE carries on: its summary counts the devices recorded before. A torn "
     "last line (a write cut short) is cut off, and shown; when FILE cannot be written, the station says so, "
     "takes no more devices and exits with status 9."},
    {nullptr, "timeout", "SECONDS",
     "The longest the transfer waits for the device to take a page (default 10). When it passes, the run ends "
     "with status 6 and names the page and what the device last said."},
    {nullptr, "prepare-wait", "MS",
     "The time the device is given after the prepare command before the first page, in milliseconds (default "
     "500, the window's): the one wait the device sends no answer for, which its boot software may need to erase "
     "its flash. Give a longer one for a device that answers the first page with an error or not at all."},
    {nullptr, "window-timing", nullptr,
     "Pace the run as the window does: each step of the upgrade 500 ms after the one before, the first probe a "
     "second after the port list, the next port only at the end of a port's 2 s window, each page on the 10 ms "
     "tick after the answer to the one before. Without it every command and page goes as soon as the device's "
     "answer allows (the probe window and the prepare wait are the only waits), which takes about a third less "
     "time; use it for a device that turns out to need the window's pauses."},
    {"q", "quiet", nullptr, "Print only the outcome: DONE, or ERROR and the reason on stderr."},
    {"v", "verbose", nullptr,
     "Also print the window's texts, each after \"window: \" (its status line, and what it keeps out of sight: the "
     "identity line received, the device's state), and what crossed the line: each error reply, each page sent "
     "again with its reason and each page the device answered NOT programmed for."},
    {nullptr, "json", nullptr,
     "Print one JSON object per device at the end, and nothing else on stdout: tool_version, started, ended "
     "(UTC), outcome, exit_status, port, " QUILLON_PORT_BY_ID ", usb_serial (of the port's USB adapter), "
     "boot_software, file (its absolute path), sha256, pages_sent, pages, bytes_sent, image_bytes, resends, "
     "not_programmed, seconds, message, advice, attempt (from 1) and final (false when another attempt follows)."},
    {nullptr, "trace", "FILE",
     "Write every byte sent to and received from the device to FILE, a line per write or read: the time in "
     "milliseconds since the start, the port, > (sent) or < (received), the count and the bytes; a page's text as "
     "its header and length."},
    {nullptr, "trace-full", nullptr, "With --trace: write each page's text whole."},
    {nullptr, "serve", "ADDRESS",
     "Serve the station's live page at ADDRESS, [HOST:]PORT: a tile per port with its state, the totals, the last "
     "records (each with its trace, with --trace) and all of them as CSV and JSON lines. HOST is 127.0.0.1 unless "
     "named ([::1], or 0.0.0.0 for every address of the machine); beyond 127.0.0.1 and [::1] every request needs "
     "the token in the page's address. Port 0 takes a free port. The address is printed on stderr at start."},
    {nullptr, "dry-run", nullptr,
     "Check the file and print the text of every page that would be sent, one per line; open no port."},
}};

// The bare arguments, as --help lists them.
struct ArgumentText {
    const char* Name;
    const char* Description;
};
// Read by the help alone. The parser collects all bare arguments in one list, and
// ParseFlashCommandLine tells a rate from a file by its text, so "9600 firmware.hex" means the
// same as "firmware.hex 9600".
constexpr ArgumentText kArgumentTexts[] = {
    {"FILE", "The Intel HEX file; its name must end in \".hex\", in upper or lower case."},
    {"RATE",
     "The line rate in bit/s: 115200 (the default), a lower one (1200 to 57600) or, for boot software that runs "
     "faster, a higher standard rate that the port supports (230400, 460800, 921600, up to 4000000)."},
};

constexpr const char* kUsage =
    "Usage: quillon-flash [options] FILE [RATE]\n"
    "  or:  quillon-flash --identify [options] [RATE]\n";

// 604800 seconds, handed to Seconds as the limit for both --timeout and --wait. The refusal of
// --wait says "a week" in words, so a new limit needs a new text there.
constexpr double kLongestSeconds = 7 * 24 * 3600;  // a week: longer waits are typing errors
constexpr unsigned kLongestPrepareMs = 60000;      // a minute: no flash takes longer to erase
constexpr unsigned kMostAttempts = 100;            // more would keep a failing device on the fixture for good

// The rates a RATE argument may name (flash/PortFacts.h).
bool IsRateText(const std::string& argument)
{
    // No result means that the text is not a rate, which is no error at this point: it may be the
    // file's name.
    return CommandLineRate(argument).has_value();
}

// The text as one line: a control character that an argument brought in (a line end
// from a script written on another system, say) is shown as \xHH.
std::string OneLine(const std::string& text)
{
    // Example: "fw.hex" followed by a carriage return becomes "fw.hex\x0D". Bytes from 0x80 up
    // pass unchanged, so that a file name in UTF-8 stays readable in the message.
    std::string line;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative. Without the cast it would count
        // as below 0x20 and be escaped.
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            line += c;
            continue;
        }
        // Room for the backslash, the x, two hexadecimal digits and the terminating zero.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
        line += escaped;
    }
    return line;
}

FlashCommandLine Refuse(const std::string& why)
{
    // Starts from a fresh object, so a refused line carries none of the options read before the
    // fault was found. Arguments quoted in the reason pass through OneLine here, which is why the
    // callers can insert them as they came.
    FlashCommandLine parsed;
    parsed.What = FlashCommandLine::Action::UsageError;
    parsed.Error = OneLine(why);
    return parsed;
}

const OptionText* LongOption(std::string_view name)
{
    // Names must match whole and in the same case: "--time" is not taken for --timeout. The
    // pointer returned leads into the constant table and stays valid for the whole run.
    for (const OptionText& option : kOptions)
        if (name == option.Long) return &option;
    return nullptr;
}

bool IsShortOption(char letter)
{
    // Rows without a short letter hold null there, so the pointer is tested before its first
    // character is read. Case counts: V is the version, v is verbose.
    return std::any_of(kOptions.begin(), kOptions.end(),
                       [letter](const OptionText& option) { return option.Short && option.Short[0] == letter; });
}

// The arguments as the parser takes them, and what is wrong with them as options: an
// option this program does not have, a value given to an option that takes none ("--json=1",
// "-q=1"), an option that takes a value at the very end. "--port=NAME" becomes "--port"
// "NAME", so that an empty NAME stays a value. Nothing after "--" is an option, nor is
// the value of an option that takes one, whatever it looks like.
struct Prepared {
    std::vector<std::string> Arguments;  // without the program's name
    std::string Error;                   // a value missing or not wanted; the last one found
    std::vector<std::string> Unknown;    // the names of unknown options: "bogus", "x"
};

Prepared Prepare(const std::vector<std::string>& arguments)
{
    // Walks the line once with two pieces of state: whether "--" has been passed, and whether the
    // next argument is the value of the option just read. Faults are collected and the walk goes
    // on, so that all unknown names can be reported together.
    Prepared prepared;
    bool optionsEnded = false;
    bool valueNext = false;
    // Index 0 is the program's name. With an empty list the loop does not run at all.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool last = i + 1 == arguments.size();
        // The test for a value comes before any look at dashes: in "--timeout -5" the "-5" is kept
        // as the value and refused later as a time-out, not as an unknown option 5. An empty
        // argument and a lone "-" are bare arguments.
        if (optionsEnded || valueNext || argument.size() < 2 || argument[0] != '-') {
            prepared.Arguments.push_back(argument);
            valueNext = false;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            prepared.Arguments.push_back(argument);
            continue;
        }
        const std::size_t assign = argument.find('=');
        // Without a "=" the position is npos, and substr then returns the whole argument.
        const std::string named = argument.substr(0, assign);  // "--port", "-qv"
        if (argument[1] != '-') {
            // Letters of options, as "-qv"; none of them takes a value. A letter of an
            // option followed by "=" ends them: what follows is a value it does not take.
            bool lastKnown = false;
            for (std::size_t at = 1; at < argument.size(); ++at) {
                lastKnown = IsShortOption(argument[at]);
                // Each unknown letter is listed by itself, so "-port" with one dash is reported as
                // p, o, r, t. The 1 is a repeat count: it makes a string of that one letter.
                if (!lastKnown) prepared.Unknown.emplace_back(1, argument[at]);
                if (lastKnown && at + 1 < argument.size() && argument[at + 1] == '=') break;
            }
            if (lastKnown && assign != std::string::npos) prepared.Error = "Unexpected value after '" + named + "'.";
            prepared.Arguments.push_back(argument);
            continue;
        }
        // The view is cut from a local string, but what comes back points into kOptions, so
        // nothing refers to the local afterwards.
        const OptionText* option = LongOption(std::string_view(named).substr(2));
        if (!option) {
            prepared.Unknown.push_back(named.substr(2));
            prepared.Arguments.push_back(argument);
        } else if (assign == std::string::npos) {
            // A value can be missing only at the very end of the line, because whatever follows
            // such an option is taken as its value, another option included.
            if (option->Value && last) prepared.Error = "Missing value after '" + argument + "'.";
            valueNext = option->Value != nullptr;
            prepared.Arguments.push_back(argument);
        } else if (option->Value) {
            // Cut at the first "=" only: "--log=a=b.jsonl" becomes "--log" and "a=b.jsonl".
            // "--port=" passes on an empty value, which ParseFlashCommandLine then refuses with a
            // message of its own.
            prepared.Arguments.push_back(named);
            prepared.Arguments.push_back(argument.substr(assign + 1));
        } else {
            prepared.Error = "Unexpected value after '" + named + "'.";
            prepared.Arguments.push_back(argument);
        }
    }
    return prepared;
}

// "Unknown option 'bogus'.", "Unknown options: bogus, x."
std::string UnknownOptions(const std::vector<std::string>& names)
{
    // The list must not be empty, since front() is read in either case. The caller asks for this
    // text only when there are names.
    if (names.size() == 1) return "Unknown option '" + names.front() + "'.";
    std::string joined = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) joined += ", " + names[i];
    return "Unknown options: " + joined + ".";
}

// The parsed command line: which options were given, and their values in order.
class Given {
public:
    // Expects the arguments as Prepare returns them, without the program's name. Registers every
    // row of kOptions with the parser and reads the line at once. An exception of the parser is
    // kept as text for Error(), so the constructor does not pass it on.
    explicit Given(const std::vector<std::string>& arguments)
    {
        app_.set_help_flag();  // --help is an option of ours, answered after the whole line is read
        app_.allow_extras();   // unknown options are named in our words
        for (std::size_t i = 0; i < kOptionCount; ++i) {
            const OptionText& option = kOptions[i];
            // Gives "-q,--quiet" for a row with a short letter and "--port" for one without, the
            // form in which CLI11 takes names.
            const std::string names =
                (option.Short ? "-" + std::string(option.Short) + "," : std::string()) + "--" + option.Long;
            // One value per occurrence and no extra ones: otherwise "--port COM3 firmware.hex"
            // could take the file as a second port. TakeAll keeps the values of a repeated option,
            // which --port needs; for the others Value picks the last.
            options_[i] = option.Value ? app_.add_option(names)
                                             ->type_name(option.Value)
                                             ->expected(1)
                                             ->allow_extra_args(false)
                                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                       : app_.add_flag(names);
        }
        // The parser keeps a reference to positional_ and fills it during parse().
        app_.add_option("arguments", positional_);
        // CLI11's parse of a vector takes the arguments from the back, so it wants them in reverse
        // order. It also changes the vector, which is why a copy is made.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::Error& error) {
            error_ = error.what();
        }
    }

    // Why the parser could not read the line (the line as prepared has no such fault); empty
    // when it could.
    std::string Error() const
    {
        std::vector<std::string> left = app_.remaining();
        // The separator itself can be among what the parser leaves over. It is no unknown option,
        // so it is dropped before the rest is looked at.
        std::erase(left, "--");
        if (error_.empty() && !left.empty()) return "Unknown option '" + left.front() + "'.";
        return error_;
    }
    // Tells an option given with an empty value from one not given at all, which Value alone
    // cannot do as it returns an empty string for both.
    bool Set(Option option) const { return options_[option]->count() > 0; }
    std::vector<std::string> Values(Option option) const { return options_[option]->results(); }
    // The value given last; empty when none.
    std::string Value(Option option) const
    {
        // In "--timeout 5 --timeout 8" the 8 counts. The callers check this last value alone, so
        // an earlier one is not looked at.
        const std::vector<std::string> values = Values(option);
        return values.empty() ? std::string() : values.back();
    }
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    CLI::App app_;
    // Indexed by Option. The parser app_ owns the options, so these pointers live as long as it
    // does.
    std::array<CLI::Option*, kOptionCount> options_{};
    std::vector<std::string> positional_;
    std::string error_;
};

}  // namespace

// Checks run in a fixed order and the first failure is the one reported. Each setting is stored in
// parsed.Options before the checks that compare it with another, so a check that is moved up may
// read a default in place of what the user gave.
FlashCommandLine ParseFlashCommandLine(const std::vector<std::string>& arguments)
{
    const Prepared prepared = Prepare(arguments);
    if (!prepared.Error.empty()) return Refuse(prepared.Error);
    if (!prepared.Unknown.empty()) return Refuse(UnknownOptions(prepared.Unknown));
    const Given given(prepared.Arguments);
    if (const std::string error = given.Error(); !error.empty()) return Refuse(error);

    FlashCommandLine parsed;
    // Answered before any value or file is looked at, so "--help" works without a FILE or next to
    // a bad time-out. An unknown option has been refused by then all the same. Help wins when the
    // version is asked for too.
    if (given.Set(kHelp)) {
        parsed.What = FlashCommandLine::Action::Help;
        return parsed;
    }
    if (given.Set(kVersion)) {
        parsed.What = FlashCommandLine::Action::Version;
        return parsed;
    }

    FlashOptions& o = parsed.Options;
    o.Arguments = given.Positional();
    o.Ports = given.Values(kPort);
    for (const std::string& port : o.Ports) {
        if (port.empty()) return Refuse("An empty port name after --port.");
        std::string error;
        // Each parser may find that a name is not of its kind. The line is refused only when a
        // parser returns nothing and also leaves a reason; without a reason the name goes on as it
        // is.
        if (!ParseUsbSelector(port, error) && !error.empty()) return Refuse("--port " + error + ".");
        if (!ParseNetworkPortName(port, error) && !error.empty()) return Refuse("--port " + error + ".");
    }
    // Returns before the options below are read, so apart from the port names and the bare
    // arguments nothing more is checked or stored for a listing.
    if (given.Set(kListPorts)) {
        if (!o.Arguments.empty())
            return Refuse("\"" + o.Arguments.front() + "\" given to --list-ports, which takes no FILE.");
        parsed.What = FlashCommandLine::Action::ListPorts;
        return parsed;
    }
    o.Identify = given.Set(kIdentify);
    std::vector<std::string> files;
    std::vector<std::string> rates;
    for (const std::string& argument : o.Arguments) {
        // Three cases: an accepted rate, digits alone that are no accepted rate, and a file name.
        // The second is refused here, since it would otherwise be reported as a file that cannot
        // be used. The test for an empty argument is needed because a search for a non-digit in an
        // empty string also finds none; the empty one goes on as a file name and gets its own
        // message below.
        if (IsRateText(argument)) {
            rates.push_back(argument);
        } else if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos) {
            return Refuse(argument + " is no line rate this tool can use: " + AllRatesText() + ".");
        } else {
            files.push_back(argument);
        }
    }
    if (rates.size() > 1) return Refuse("Two line rates named, " + rates[0] + " and " + rates[1] + ": give one.");
    // Relies on IsRateText having accepted this text, so the conversion has a result. Without a
    // RATE, o.Rate keeps its default.
    if (!rates.empty()) o.Rate = *CommandLineRate(rates.front());
    if (o.Identify) {
        if (!files.empty()) return Refuse("\"" + files.front() + "\" given to --identify, which takes no FILE.");
        // The first clash in the order of this list is named, whatever the order on the command
        // line. Because --dry-run is refused here, Identify and DryRun are not both set further
        // down.
        for (const auto& [option, name] : {std::pair{kRepeat, "--repeat"}, std::pair{kDryRun, "--dry-run"},
                                           std::pair{kAttempts, "--attempts"}, std::pair{kLog, "--log"}})
            if (given.Set(option))
                return Refuse(std::string(name) + " with --identify, which probes and ends: leave it out.");
    } else {
        if (files.empty()) return Refuse("No HEX file named.");
        if (files.size() > 1) {
            std::string named;
            for (const std::string& file : files) named += " \"" + file + "\"";
            return Refuse("More than one HEX file named:" + named + " (a RATE is " + AllRatesText() + ").");
        }
        // An empty name is a mistake of the calling script (an unset variable), not a file.
        if (files.front().empty()) return Refuse("An empty HEX file name.");
        // Neither the ending of the name nor the file itself is checked here, so a wrong file does
        // not come out as a usage error.
        o.File = files.front();
    }
    o.DryRun = given.Set(kDryRun);
    if (given.Set(kTimeout)) {
        // Zero needs a test of its own: a time-out of 0 is refused, while --wait below names 0 as
        // its lowest value.
        const auto seconds = Seconds(given.Value(kTimeout), kLongestSeconds);
        if (!seconds || *seconds <= 0)
            return Refuse("\"" + given.Value(kTimeout) +
                          "\" is no time-out: --timeout needs a number of seconds above 0.");
        o.TimeoutSeconds = *seconds;
    }
    // Has to be stored before --prepare-wait is read, whose check for a clash looks at it.
    o.WindowTiming = given.Set(kWindowTiming);
    if (given.Set(kPrepareWait)) {
        const std::string value = given.Value(kPrepareWait);
        unsigned ms = 0;
        // from_chars skips no blanks and takes no sign for an unsigned number, and it stops at the
        // first other character. Hence the comparison of its end with the text's: "500ms" yields
        // 500 but ends at the "m" and is refused. A number too large for unsigned comes back as an
        // error.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
        if (value.empty() || error != std::errc() || end != value.data() + value.size() || ms > kLongestPrepareMs)
            return Refuse("\"" + value +
                          "\" is no prepare wait: --prepare-wait needs a number of milliseconds from 0 to " +
                          std::to_string(kLongestPrepareMs) + ".");
        if (o.WindowTiming)
            return Refuse("--prepare-wait with --window-timing, which waits the window's 500 ms: leave one out.");
        o.PrepareWaitMs = ms;
    }
    o.Quiet = given.Set(kQuiet);
    o.Verbose = given.Set(kVerbose);
    o.Json = given.Set(kJson);
    o.Gang = given.Set(kGang);
    o.Repeat = given.Set(kRepeat);
    if (given.Set(kWait)) {
        const auto seconds = Seconds(given.Value(kWait), kLongestSeconds);
        if (!seconds)
            return Refuse("\"" + given.Value(kWait) +
                          "\" is no time to wait: --wait needs a number of seconds from 0 to a week.");
        o.WaitSeconds = *seconds;
    } else if (o.Repeat) {
        // A station without --wait searches for the next device without a limit. A --wait given
        // along with --repeat keeps its number, and without either option the default stays.
        o.WaitSeconds = std::numeric_limits<double>::infinity();
    }
    // Looks at the names as given, before any is resolved: one usb: selector is enough here, as it
    // can stand for several adapters.
    if (o.Gang && o.Ports.empty())
        return Refuse("--gang without --port: name the ports, --port NAME for each, or --port usb:VID:PID.");
    if (o.Quiet && o.Verbose) return Refuse("--quiet and --verbose cannot go together.");
    if (given.Set(kAttempts)) {
        const std::string text = given.Value(kAttempts);
        unsigned attempts = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), attempts);
        // The number counts the first attempt too, so 1 means no second try and 0 would mean no
        // upgrade at all.
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || attempts < 1 ||
            attempts > kMostAttempts)
            return Refuse("\"" + text + "\" is no number of attempts: --attempts needs a whole number from 1 to " +
                          std::to_string(kMostAttempts) + ".");
        o.Attempts = attempts;
    }
    if (given.Set(kExpectBoot)) {
        o.ExpectBoot = given.Value(kExpectBoot);
        // Bytes from 0x80 up fail with either kind of char: as negative numbers they are below
        // 0x20, as positive ones they are not below 0x7F.
        const bool printable =
            std::all_of(o.ExpectBoot.begin(), o.ExpectBoot.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
        // The length comes from the protocol, but the message says "four" in words, so the two
        // have to change together. Example: "1.7" has three characters and is refused, "1.07"
        // passes.
        if (o.ExpectBoot.size() != protocol::kVersionLength || !printable)
            return Refuse("\"" + o.ExpectBoot +
                          "\" is no boot software version: --expect-boot needs one as the probe tells it, four "
                          "characters such as 1.07.");
    }
    o.LogPath = given.Value(kLog);
    // Value gives an empty string both for "--log=" and for no --log, so Set is asked as well: the
    // first is a mistake, the second means that no log is wanted.
    if (given.Set(kLog) && o.LogPath.empty()) return Refuse("An empty file name after --log.");
    o.TracePath = given.Value(kTrace);
    o.TraceFull = given.Set(kTraceFull);
    if (given.Set(kTrace) && o.TracePath.empty()) return Refuse("An empty file name after --trace.");
    // An empty path can by now only mean that --trace was not given, because an empty name after
    // it has just been refused.
    if (o.TraceFull && o.TracePath.empty()) return Refuse("--trace-full without --trace FILE.");
    if (given.Set(kServe)) {
        std::string error;
        const auto address = station::ParseServeAddress(given.Value(kServe), error);
        // The address is checked before the clash with --identify, so a malformed one is what the
        // user hears of first.
        if (!address) return Refuse(error + ".");
        o.Serve = *address;
        if (o.Identify) return Refuse("--serve with --identify, which probes and ends: leave it out.");
    }
    if (o.DryRun) {
        // Filled from what was stored above, so it has to stay after all of those reads. For
        // --wait the option itself is asked, because --repeat alone also sets WaitSeconds. A new
        // option that concerns ports or devices needs a row here, or a dry run would accept it
        // without a word.
        const std::pair<bool, const char*> portOptions[] = {
            {!o.Ports.empty(), "--port"},
            {o.Gang, "--gang"},
            {given.Set(kWait), "--wait"},
            {o.Repeat, "--repeat"},
            {o.Json, "--json"},
            {!o.TracePath.empty(), "--trace"},
            {o.WindowTiming, "--window-timing"},
            {given.Set(kPrepareWait), "--prepare-wait"},
            {given.Set(kAttempts), "--attempts"},
            {given.Set(kExpectBoot), "--expect-boot"},
            {!o.LogPath.empty(), "--log"},
            {o.Serve.has_value(), "--serve"},
        };
        for (const auto& [set, name] : portOptions)
            if (set)
                return Refuse(std::string(name) +
                              " with --dry-run, which opens no port and prints pages only: leave it out.");
    }

    if (o.Identify) {
        parsed.What = FlashCommandLine::Action::Identify;
        return parsed;
    }
    // Reached with exactly one file name stored in o.File, since the case of --identify has
    // returned above.
    parsed.What = o.DryRun ? FlashCommandLine::Action::DryRun : FlashCommandLine::Action::Upgrade;
    return parsed;
}

std::string FlashHelpText()
{
    // The names' column is as wide as the longest names and a blank.
    std::size_t width = 0;
    // Measures the names as OptionNames writes them, the same text that is printed below, so that
    // the column fits.
    for (const OptionText& option : kOptions) width = std::max(width, OptionNames(option).size());
    for (const ArgumentText& argument : kArgumentTexts) width = std::max(width, std::string_view(argument.Name).size());
    // The 1 is the blank after the longest name. A longest name of 24 characters gives a column of
    // 25, and one of 60 is held at 50 so that the descriptions keep their room.
    width = std::min<std::size_t>(width + 1, 50);

    // The usage ends with its own line end, so the description follows directly. Options come out
    // in the order of the table, then the bare arguments, the exit statuses and the examples, with
    // a blank line between the parts.
    std::string text = std::string(kUsage) + kDescription + "\n\nOptions:\n";
    for (const OptionText& option : kOptions) text += Described(OptionNames(option), width, option.Description);
    text += "\nArguments:\n";
    for (const ArgumentText& argument : kArgumentTexts) text += Described(argument.Name, width, argument.Description);
    return text + "\n" + kExitStatuses + "\n" + kExamples;
}

std::string FlashVersionText()
{
    // Ends with a line end, like the help, so a caller can print either text as it is.
    return std::string(kProgram) + " " + QUILLON_VERSION + "\n";
}

}  // namespace quillon
