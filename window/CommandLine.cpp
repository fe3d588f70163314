#include "window/CommandLine.h"

#include <QCommandLineParser>
#include <algorithm>
#include <cmath>

#include "platform/qt/StringList.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "unknown"
#endif

namespace quillon {

namespace {

constexpr const char* kProgram = "quillon-tool";

constexpr const char* kDescription =
    "The window that upgrades the firmware of a device on a serial port from an Intel HEX\n"
    "file: UPGRADE finds the port on which the device's boot software answers and sends it\n"
    "the file named in the window, relative to the folder the tool was started in.\n"
    "quillon-flash does the same without a window.";

constexpr double kLongestSeconds = 7 * 24 * 3600;  // a week: longer waits are typing errors

// The options, in the order --help lists them.
struct Options {
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{{"V", "version"}, "Show the version and exit."};
    QCommandLineOption port{"port",
                            "Probe this port instead of every serial port of the machine. Repeat it to probe "
                            "several, in the order given.",
                            "NAME"};
    QCommandLineOption timeout{"timeout",
                               "The longest the transfer waits for the device to take a page (default 10); "
                               "then the upgrade ends in ERROR.",
                               "SECONDS"};
    QCommandLineOption file{"file", "Start with this HEX file in the file-name field instead of Tormelin_Disp.hex.",
                            "NAME"};

    void Describe(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(kDescription);
        parser.addOptions({help, version, port, timeout, file});
        parser.addPositionalArgument("RATE",
                                     "1200, 2400, 4800, 9600, 19200, 38400 or 57600: a slower line rate than the "
                                     "usual 115200 bit/s, taken at each UPGRADE. Any other argument is ignored.",
                                     "[RATE]");
        // "-9600" is one unknown option, not four: ignored whole, as is any other.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    }
};

ToolCommandLine Only(ToolCommandLine::Action action)
{
    ToolCommandLine parsed;
    parsed.What = action;
    return parsed;
}

ToolCommandLine Refuse(std::string why)
{
    ToolCommandLine parsed = Only(ToolCommandLine::Action::UsageError);
    parsed.Error = std::move(why);
    return parsed;
}

// How often the option was named: Qt keeps the name of an option whose value is missing
// (the last argument) but no value for it.
qsizetype TimesNamed(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    const QStringList found = parser.optionNames();
    return std::count_if(found.begin(), found.end(),
                         [&](const QString& name) { return option.names().contains(name); });
}

}  // namespace

ToolCommandLine ParseToolCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const Options options;
    options.Describe(parser);
    // Unknown options make parse() fail but are skipped, and everything else is read:
    // they are ignored, and only our own options' faults are looked for.
    parser.parse(arguments);

    if (parser.isSet(options.help)) return Only(ToolCommandLine::Action::Help);
    if (parser.isSet(options.version)) return Only(ToolCommandLine::Action::Version);
    for (const QCommandLineOption* option : {&options.port, &options.timeout, &options.file})
        if (TimesNamed(parser, *option) > parser.values(*option).size())
            return Refuse("--" + option->names().front().toStdString() + " needs a value.");

    ToolCommandLine parsed = Only(ToolCommandLine::Action::Run);
    parsed.Arguments = ToStrings(parser.positionalArguments());
    parsed.Ports = ToStrings(parser.values(options.port));
    for (const std::string& port : parsed.Ports)
        if (port.empty()) return Refuse("--port needs a port name.");
    if (parser.isSet(options.file)) {
        parsed.File = parser.value(options.file).toStdString();
        if (parsed.File.empty()) return Refuse("--file needs a file name.");
    }
    if (parser.isSet(options.timeout)) {
        const QString text = parser.value(options.timeout);
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        if (!ok || !(seconds > 0 && seconds <= kLongestSeconds))
            return Refuse("--timeout needs a number of seconds above 0 and up to a week, not \"" + text.toStdString() +
                          "\".");
        parsed.PageTimeoutMs = static_cast<unsigned>(std::max(1L, std::lround(seconds * 1000)));
    }
    return parsed;
}

std::string ToolHelpText()
{
    QCommandLineParser parser;
    Options().Describe(parser);
    // Without an application object Qt names the program "<executable_name>"; with one,
    // by the path it was started with.
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QString("Usage: %1 [options] [RATE]").arg(kProgram));
    return text.toStdString();
}

std::string ToolVersionText()
{
    return std::string(kProgram) + " " + QUILLON_VERSION + "\n";
}

}  // namespace quillon
