#include "flash/CommandLine.h"

#include <QCommandLineParser>
#include <cstdio>
#include <limits>
#include <optional>

#include "app/RateArguments.h"
#include "platform/NetworkPortName.h"
#include "platform/PortListing.h"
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
    "by page and reports the outcome.";

constexpr const char* kExitStatuses =
    "Exit status:\n"
    "    0  done: the device took the whole image and the finish command was sent\n"
    "    1  any other failure; with --repeat, a device failed\n"
    "    2  usage error: the command line could not be understood\n"
    "    3  file error: the HEX file is misnamed, missing or invalid; nothing was sent\n"
    "    4  no serial port was found, or the port cannot be opened\n"
    "    5  no device answered the probe\n"
    "    6  the device refused a page or stopped answering\n"
    "    7  the port failed or the device went away during the upgrade\n"
    "  130  interrupted (SIGINT, SIGTERM)\n";

constexpr const char* kExamples =
    "Examples:\n"
    "  quillon-flash firmware.hex                        probe every serial port\n"
    "  quillon-flash --port /dev/ttyUSB0 firmware.hex    probe this port only\n"
    "  quillon-flash --port usb:0403:6001 firmware.hex   the port of the adapter with these USB ids\n"
    "  quillon-flash --list-ports                        the ports, their names and ids, and access\n"
    "  quillon-flash --port rfc2217://station-4:4001 firmware.hex   a port that ser2net serves\n"
    "  quillon-flash --trace wire.log --port /dev/ttyUSB0 firmware.hex   every byte over the line\n"
    "  quillon-flash --gang --port usb:0403:6001 firmware.hex   every such adapter at once\n"
    "  quillon-flash --port /dev/ttyUSB0 firmware.hex 9600   a slower line\n"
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
                            "Probe this port instead of every serial port of the machine. Repeat it to probe "
                            "several, in the order given. usb:VID:PID or usb:VID:PID:SERIAL (ids in "
                            "hexadecimal) names the port of every USB adapter that matches. A port served over "
                            "the network (by ser2net) is tcp://HOST:PORT (raw: the server's line settings) or "
                            "rfc2217://HOST:PORT (the line settings sent along); an IPv6 address goes in "
                            "brackets: rfc2217://[::1]:4000.",
                            "NAME"};
    QCommandLineOption listPorts{"list-ports",
                                 "List the ports that would be probed, in probing order (USB adapters first), one "
                                 "per line: the path, its /dev/serial/by-id name, USB ids, manufacturer, product, "
                                 "serial number, and whether this user may open it. Takes no FILE."};
    QCommandLineOption gang{"gang",
                            "Upgrade the device on every port given with --port at the same time, each port on "
                            "its own. Prints a line per port as each ends; exits 0 only when every device "
                            "succeeded, otherwise with the status of the first failure in port order."};
    QCommandLineOption wait{"wait",
                            "Search for the device pass after pass until one answers or SECONDS have passed "
                            "(default: one pass), so that the command can start before the device is plugged in.",
                            "SECONDS"};
    QCommandLineOption repeat{"repeat",
                              "A station on a production line: after each device's result, start again with the "
                              "next device (searching until one answers, or for --wait SECONDS), printing a "
                              "result line or JSON object per device, until interrupted; then print how many "
                              "devices were done and failed, and exit 0 only if none failed."};
    QCommandLineOption timeout{"timeout",
                               "The longest the transfer waits for the device to take a page (default 10). "
                               "When it passes, the run ends with status 6 and names the page and what the "
                               "device last said.",
                               "SECONDS"};
    QCommandLineOption quiet{{"q", "quiet"}, "Print only the outcome: DONE, or ERROR and the reason on stderr."};
    QCommandLineOption verbose{{"v", "verbose"},
                               "Also print what the window keeps out of sight: the identity line received, the "
                               "device's state texts, each error reply, each page sent again with its reason and each "
                               "page the device answered NOT programmed for."};
    QCommandLineOption json{"json",
                            "Print one JSON object per device at the end, and nothing else on stdout: outcome, "
                            "exit_status, port, port_by_id, boot_software, file, sha256, pages_sent, pages, "
                            "bytes, resends, not_programmed, seconds, message, advice."};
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
        parser.addOptions({help, version, port, listPorts, gang, wait, repeat, timeout, quiet, verbose, json, trace,
                           traceFull, dryRun});
    }
};

void Describe(QCommandLineParser& parser, const Options& options)
{
    parser.setApplicationDescription(kDescription);
    options.AddTo(parser);
    parser.addPositionalArgument("FILE", "The Intel HEX file; its name must end in \".hex\".");
    parser.addPositionalArgument("RATE",
                                 "1200, 2400, 4800, 9600, 19200, 38400 or 57600: a slower line rate than the "
                                 "usual 115200 bit/s.",
                                 "[RATE]");
}

constexpr double kLongestSeconds = 7 * 24 * 3600;  // a week: longer waits are typing errors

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
        if (port.empty()) return Refuse("--port needs a port name.");
        std::string error;
        if (!ParseUsbSelector(port, error) && !error.empty()) return Refuse("--port " + error + ".");
        if (!ParseNetworkPortName(port, error) && !error.empty()) return Refuse("--port " + error + ".");
    }
    if (parser.isSet(options.listPorts)) {
        if (!o.Arguments.empty()) return Refuse("--list-ports takes no FILE.");
        parsed.What = FlashCommandLine::Action::ListPorts;
        return parsed;
    }
    std::vector<std::string> files;
    for (const std::string& argument : o.Arguments)
        if (!RateOfArgument(argument)) files.push_back(argument);
    if (files.empty()) return Refuse("No HEX file named.");
    if (files.size() > 1) {
        std::string named;
        for (const std::string& file : files) named += " \"" + file + "\"";
        return Refuse("One HEX file expected, not" + named +
                      " (a RATE is 1200, 2400, 4800, 9600, 19200, 38400 or 57600).");
    }
    o.File = files.front();
    o.DryRun = parser.isSet(options.dryRun);
    if (parser.isSet(options.timeout)) {
        const auto seconds = Seconds(parser.value(options.timeout));
        if (!seconds || *seconds <= 0)
            return Refuse("--timeout needs a number of seconds above 0, not \"" +
                          parser.value(options.timeout).toStdString() + "\".");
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
            return Refuse("--wait needs a number of seconds from 0 to a week, not \"" +
                          parser.value(options.wait).toStdString() + "\".");
        o.WaitSeconds = *seconds;
    } else if (o.Repeat) {
        o.WaitSeconds = std::numeric_limits<double>::infinity();
    }
    if (o.Gang && o.Ports.empty())
        return Refuse("--gang needs the ports: --port NAME for each, or --port usb:VID:PID.");
    if (o.Quiet && o.Verbose) return Refuse("--quiet and --verbose cannot go together.");
    o.TracePath = parser.value(options.trace).toStdString();
    o.TraceFull = parser.isSet(options.traceFull);
    if (parser.isSet(options.trace) && o.TracePath.empty()) return Refuse("--trace needs a file name.");
    if (o.TraceFull && o.TracePath.empty()) return Refuse("--trace-full goes with --trace FILE.");
    if (o.DryRun &&
        (!o.Ports.empty() || o.Json || o.Gang || o.Repeat || parser.isSet(options.wait) || !o.TracePath.empty()))
        return Refuse(
            "--dry-run opens no port and prints pages only: leave out --port, --gang, --wait, --repeat, "
            "--json and --trace.");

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
    text.replace(0, text.indexOf('\n'), QString("Usage: %1 [options] FILE [RATE]").arg(kProgram));
    return text.toStdString() + "\n" + kExitStatuses + "\n" + kExamples;
}

std::string FlashVersionText()
{
    return std::string(kProgram) + " " + QUILLON_VERSION + "\n";
}

}  // namespace quillon
