// quillon-flash: the command-line upgrader.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <iostream>

#include "tools/flash/DryRun.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("quillon-flash");

    QCommandLineParser parser;
    parser.setApplicationDescription("Upgrades the firmware of a device on a serial port from an Intel HEX file.");
    parser.addHelpOption();
    QCommandLineOption dryRun("dry-run", "Print the text of every page that would be sent, one per line; send nothing.");
    parser.addOption(dryRun);
    parser.addPositionalArgument("FILE", "The Intel HEX file; its name must end in .hex.");
    parser.process(application);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        std::cerr << "quillon-flash: name exactly one HEX file (see --help)\n";
        return 2;
    }
    const std::string file = positional.front().toStdString();
    if (parser.isSet(dryRun)) return quillon::RunDryRun(file, std::cout, std::cerr);

    std::cerr << "quillon-flash: only --dry-run is available so far\n";
    return 2;
}
