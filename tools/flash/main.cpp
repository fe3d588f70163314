// quillon-flash: the command-line upgrader. It runs the window's upgrade logic without
// a window: the UPGRADE click happens at start, each status text is printed as a line,
// and the exit status tells how the upgrade ended.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/Main.h"
#include "link/Protocol.h"
#include "platform/qt/QtPlatform.h"
#include "tools/flash/ConsoleWindow.h"
#include "tools/flash/DryRun.h"

namespace {

std::vector<std::string> ToStrings(const QStringList& list)
{
    std::vector<std::string> strings;
    for (const QString& item : list) strings.push_back(item.toStdString());
    return strings;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Qt's own event loop wakes up for the 10 ms pacing tick at about half the cost of
    // the GLib loop it would otherwise use.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("quillon-flash");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Upgrades the firmware of a device on a serial port from an Intel HEX file.\n"
        "Exit status: 0 done, 1 the upgrade failed, 2 the command line is wrong.");
    parser.addHelpOption();
    QCommandLineOption dryRun("dry-run", "Print the text of every page that would be sent, one per line; send nothing.");
    QCommandLineOption port("port", "Probe this port (repeatable, in the order given) instead of the machine's list.",
                            "NAME");
    parser.addOptions({dryRun, port});
    parser.addPositionalArgument("FILE", "The Intel HEX file; its name must end in .hex.");
    parser.addPositionalArgument("[RATE]", "1200, 2400, 4800, 9600, 19200, 38400 or 57600: a slower line rate.");
    parser.process(application);

    // The rates are the window's bare arguments; the one other argument is the file.
    const std::vector<std::string> positional = ToStrings(parser.positionalArguments());
    std::vector<std::string> files;
    for (const auto& argument : positional)
        if (!quillon::protocol::RateOfArgument(argument)) files.push_back(argument);
    if (files.size() != 1) {
        std::cerr << "quillon-flash: name exactly one HEX file (see --help)\n";
        return quillon::kExitUsage;
    }
    if (parser.isSet(dryRun)) return quillon::RunDryRun(files.front(), std::cout, std::cerr);

    std::unique_ptr<quillon::ConsoleWindow> console;
    quillon::QtPlatform platform([&](const std::string& message) { console->ShowException(message); },
                                 [&](const std::string& message) { console->ShowMessage(message); },
                                 ToStrings(parser.values(port)));
    quillon::TForm1 form(platform, positional);
    console = std::make_unique<quillon::ConsoleWindow>(form, std::cout, std::cerr,
                                                       [](int status) { QCoreApplication::exit(status); });
    form.Edit1.SetText(files.front());
    QTimer::singleShot(0, [&] { form.Dispatch(&quillon::TForm1::Button4Click); });
    const int status = QCoreApplication::exec();
    console->PrintOutcome();
    return status;
}
