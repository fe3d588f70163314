#include "flash/CommandLine.h"

#include <QCommandLineParser>
#include <cstdio>
#include <limits>
#include <optional>

#include "app/RateArguments.h"
#include "flash/PortFacts.h"
#include "platform/NetworkPortName.h"
#include "platform/PortListing.h"
#include "platform/SerialPort.h"
#include "platform/qt/StringList.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "unknown"
#endif

namespace quillon {

namespace {

constexpr const char* kProgram = "quillon-flash";

constexpr const char* kDescription =
    "Upgrades the firmware of a device on a serial port from an Intel HEX file: checks the\n"
    "file, finds the port on which the device's boot software answers, sends the image page\n"
    "by page and reports the outcome. It says which ports it searches and probes, where it\n"
    "found the device, how far the transfer is, and ends with DONE or ERROR on stdout; the\n"
    "reason for a failure and what to do about it go to stderr. With --identify, it only\n"
    "asks which device answers where, and writes nothing else to it.";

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
    "  130  interrupted (SIGINT, SIGTERM); with --repeat, an upgrade was cut short and none failed\n";

constexpr const char* kExamples =
    "Examples:\n"
    "  quillon-flash firmware.hex                        probe every serial port\n"
    "  quillon-flash --port /dev/ttyUSB0 firmware.hex    probe this port only\n"
    "  quillon-flash --port usb:0403:6001 firmware.hex   the port of the adapter with these USB ids\n"
    "  quillon-flash --list-ports                        the ports, their names and ids, and access\n"
    "  quillon-flash --identify                          which device answers where; nothing written\n"
    "  quillon-flash --port rfc2217://station-4:4001 firmware.hex   a port that ser2net serves\n"
    "  quillon-flash --trace wire.log --port /dev/ttyUSB0 firmware.hex   every byte over the line\n"
    "  quillon-flash --gang --port usb:0403:6001 firmware.hex   every such adapter at once\n"
    "  quillon-flash --port /dev/ttyUSB0 firmware.hex 9600   another line rate\n"
    "  quillon-flash --quiet --timeout 5 firmware.hex    DONE or ERROR; give up on a page after 5 s\n"
    "  quillon-flash --json --port /dev/ttyUSB0 firmware.hex >> records.jsonl   a record per device\n"
    "  quillon-flash --wait 60 firmware.hex              start now, plug the device in within a minute\n"
    "  quillon-flash --repeat --json firmware.hex >> line.jsonl   a station: device after device\n"
    "  quillon-flash --dry-run firmware.hex              the pages that would be sent\n";

// The options, in the order --help lists them.
struct Options {
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{{"V", "version"}, "Show the version and exit."};
    QCommandLineOption port{"port",
                            "Probe this port instead of every serial port of the machine (whose search leaves "
                            "out the system's console and login terminals). Repeat it to probe several, in the "
                            "order given; two names of one device (a link and its target) are one port. "
                            "usb:VID:PID or usb:VID:PID:SERIAL (ids in "
                            "hexadecimal) names the port of every USB adapter that matches. A port served over "
                            "the network (by ser2net) is tcp://HOST:PORT (raw: the server's line settings) or "
                            "rfc2217://HOST:PORT (the line settings sent along); an IPv6 address goes in "
                            "brackets: rfc2217://[::1]:4000.",
                            "NAME"};
    QCommandLineOption listPorts{"list-ports",
                                 "List the ports that would be probed, in probing order (USB adapters first), one "
                                 "per line: the path, its /dev/serial/by-id name, USB ids, manufacturer, product, "
                                 "serial number, whether this user may open it (and if not, why), and whether it "
                                 "is the system's console, which the search leaves out. Takes no FILE."};
    QCommandLineOption identify{"identify",
                                "Probe only: find the port on which the device's boot software answers and print "
                                "the port and its boot software version (status 0), or status 5 when no device "
                                "answered. Nothing but the probe reaches the device. Takes no FILE; goes with "
                                "--port, --wait, --gang and --json."};
    QCommandLineOption gang{"gang",
                            "Upgrade the device on every port given with --port at the same time, each port on "
                            "its own. Prints a line per port as each ends; exits 0 only when every device "
                            "succeeded, otherwise with the status of the first failure in port order."};
    QCommandLineOption wait{"wait",
                            "Search for the device pass after pass until one answers or SECONDS have passed "
                            "(default: one pass), so that the command can start before the device is plugged in.",
                            "SECONDS"};
    QCommandLineOption repeat{"repeat",
                              "A station on a production line: after each device's result, wait until that "
                              "device is taken away (its port gone or made anew, or its probe unanswered), so "
                              "that a failed board left in place is not upgraded again, then start again "
                              "with the next (searching until one answers, or for --wait SECONDS), printing a "
                              "result line or JSON object per device, until interrupted; then print how many "
                              "devices were upgraded, failed and interrupted, and exit 1 if one failed, 130 if "
                              "an upgrade was cut short, 0 otherwise."};
    QCommandLineOption timeout{"timeout",
                               "The longest the transfer waits for the device to take a page (default 10). "
                               "When it passes, the run ends with status 6 and names the page and what the "
                               "device last said.",
                               "SECONDS"};
    QCommandLineOption quiet{{"q", "quiet"}, "Print only the outcome: DONE, or ERROR and the reason on stderr."};
    QCommandLineOption verbose{{"v", "verbose"},
                               "Also print the window's texts, each after \"window: \" (its status line, and what "
                               "it keeps out of sight: the identity line received, the device's state), and what "
                               "crossed the line: each error reply, each page sent again with its reason and each "
                               "page the device answered NOT programmed for."};
    QCommandLineOption json{"json",
                            "Print one JSON object per device at the end, and nothing else on stdout: "
                            "tool_version, started, ended (UTC), outcome, exit_status, port, port_by_id, "
                            "boot_software, file (its absolute path), sha256, pages_sent, pages, bytes_sent, "
                            "image_bytes, resends, not_programmed, seconds, message, advice."};
    QCommandLineOption trace{"trace",
                             "Write every byte sent to and received from the device to FILE, a line per write "
                             "or read: the time in milliseconds since the start, the port, > (sent) or < "
                             "(received), the count and the bytes; a page's text as its header and length.",
                             "FILE"};
    QCommandLineOption traceFull{"trace-full", "With --trace: write each page's text whole."};
    QCommandLineOption dryRun{"dry-run",
                              "Check the file and print the text of every page that would be sent, one per "
                              "line; open no port."};

    void AddTo(QCommandLineParser& parser) const
    {
        parser.addOptions({help, version, port, listPorts, identify, gang, wait, repeat, timeout, quiet, verbose, json,
                           trace, traceFull, dryRun});
    }
};

void Describe(QCommandLineParser& parser, const Options& options)
{
    parser.setApplicationDescription(kDescription);
    options.AddTo(parser);
    parser.addPositionalArgument("FILE", "The Intel HEX file; its name must end in \".hex\", in lower case.");
    parser.addPositionalArgument("RATE",
                                 "The line rate in bit/s: 1200, 2400, 4800, 9600, 19200, 38400, 57600, or 115200 "
                                 "(the default).",
                                 "[RATE]");
}

constexpr double kLongestSeconds = 7 * 24 * 3600;  // a week: longer waits are typing errors

// The rates a RATE argument may name: the logic's, and its default, which the logic needs
// no argument for.
bool IsRateText(const std::string& argument)
{
    return RateOfArgument(argument) || argument == std::to_string(SerialPort::kDefaultBaudRate);
}

// A plain decimal number of seconds from 0 to a week.
std::optional<double> Seconds(const QString& text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds >= 0 && seconds <= kLongestSeconds)) return std::nullopt;
    return seconds;
}

// The text as one line: a control character that an argument brought in (a line end
// from a script written on another system, say) is shown as \xHH.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            line += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
        line += escaped;
    }
    return line;
}

FlashCommandLine Refuse(const std::string& why)
{
    FlashCommandLine parsed;
    parsed.What = FlashCommandLine::Action::UsageError;
    parsed.Error = OneLine(why);
    return parsed;
}

}  // namespace

FlashCommandLine ParseFlashCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const Options options;
    Describe(parser, options);
    if (!parser.parse(arguments)) return Refuse(parser.errorText().toStdString());

    FlashCommandLine parsed;
    if (parser.isSet(options.help)) {
        parsed.What = FlashCommandLine::Action::Help;
        return parsed;
    }
    if (parser.isSet(options.version)) {
        parsed.What = FlashCommandLine::Action::Version;
        return parsed;
    }

    FlashOptions& o = parsed.Options;
    o.Arguments = ToStrings(parser.positionalArguments());
    o.Ports = ToStrings(parser.values(options.port));
    for (const std::string& port : o.Ports) {
        if (port.empty()) return Refuse("An empty port name after --port.");
        std::string error;
        if (!ParseUsbSelector(port, error) && !error.empty()) return Refuse("--port " + error + ".");
        if (!ParseNetworkPortName(port, error) && !error.empty()) return Refuse("--port " + error + ".");
    }
    if (parser.isSet(options.listPorts)) {
        if (!o.Arguments.empty())
            return Refuse("\"" + o.Arguments.front() + "\" given to --list-ports, which takes no FILE.");
        parsed.What = FlashCommandLine::Action::ListPorts;
        return parsed;
    }
    o.Identify = parser.isSet(options.identify);
    std::vector<std::string> files;
    std::vector<std::string> rates;
    for (const std::string& argument : o.Arguments) {
        if (IsRateText(argument)) {
            rates.push_back(argument);
        } else if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos) {
            return Refuse(argument + " is no line rate this tool can use: " + RatesText() + ".");
        } else {
            files.push_back(argument);
        }
    }
    if (rates.size() > 1) return Refuse("Two line rates named, " + rates[0] + " and " + rates[1] + ": give one.");
    if (o.Identify) {
        if (!files.empty()) return Refuse("\"" + files.front() + "\" given to --identify, which takes no FILE.");
        if (parser.isSet(options.repeat) || parser.isSet(options.dryRun))
            return Refuse(std::string(parser.isSet(options.repeat) ? "--repeat" : "--dry-run") +
                          " with --identify, which probes and ends: leave it out.");
    } else {
        if (files.empty()) return Refuse("No HEX file named.");
        if (files.size() > 1) {
            std::string named;
            for (const std::string& file : files) named += " \"" + file + "\"";
            return Refuse("More than one HEX file named:" + named + " (a RATE is " + RatesText() + ").");
        }
        // An empty name is a mistake of the calling script (an unset variable), not a file.
        if (files.front().empty()) return Refuse("An empty HEX file name.");
        o.File = files.front();
    }
    o.DryRun = parser.isSet(options.dryRun);
    if (parser.isSet(options.timeout)) {
        const auto seconds = Seconds(parser.value(options.timeout));
        if (!seconds || *seconds <= 0)
            return Refuse("\"" + parser.value(options.timeout).toStdString() +
                          "\" is no time-out: --timeout needs a number of seconds above 0.");
        o.TimeoutSeconds = *seconds;
    }
    o.Quiet = parser.isSet(options.quiet);
    o.Verbose = parser.isSet(options.verbose);
    o.Json = parser.isSet(options.json);
    o.Gang = parser.isSet(options.gang);
    o.Repeat = parser.isSet(options.repeat);
    if (parser.isSet(options.wait)) {
        const auto seconds = Seconds(parser.value(options.wait));
        if (!seconds)
            return Refuse("\"" + parser.value(options.wait).toStdString() +
                          "\" is no time to wait: --wait needs a number of seconds from 0 to a week.");
        o.WaitSeconds = *seconds;
    } else if (o.Repeat) {
        o.WaitSeconds = std::numeric_limits<double>::infinity();
    }
    if (o.Gang && o.Ports.empty())
        return Refuse("--gang without --port: name the ports, --port NAME for each, or --port usb:VID:PID.");
    if (o.Quiet && o.Verbose) return Refuse("--quiet and --verbose cannot go together.");
    o.TracePath = parser.value(options.trace).toStdString();
    o.TraceFull = parser.isSet(options.traceFull);
    if (parser.isSet(options.trace) && o.TracePath.empty()) return Refuse("An empty file name after --trace.");
    if (o.TraceFull && o.TracePath.empty()) return Refuse("--trace-full without --trace FILE.");
    if (o.DryRun) {
        const std::pair<bool, const char*> portOptions[] = {
            {!o.Ports.empty(), "--port"}, {o.Gang, "--gang"}, {parser.isSet(options.wait), "--wait"},
            {o.Repeat, "--repeat"},       {o.Json, "--json"}, {!o.TracePath.empty(), "--trace"},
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
    parsed.What = o.DryRun ? FlashCommandLine::Action::DryRun : FlashCommandLine::Action::Upgrade;
    return parsed;
}

std::string FlashHelpText()
{
    QCommandLineParser parser;
    const Options options;
    Describe(parser, options);
    // Without an application object Qt names the program "<executable_name>".
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'),
                 QString("Usage: %1 [options] FILE [RATE]\n  or:  %1 --identify [options] [RATE]").arg(kProgram));
    return text.toStdString() + "\n" + kExitStatuses + "\n" + kExamples;
}

std::string FlashVersionText()
{
    return std::string(kProgram) + " " + QUILLON_VERSION + "\n";
}

}  // namespace quillon
