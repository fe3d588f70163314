// quillon-flash: the command-line upgrader. It runs the window's upgrade logic without
// a window: the UPGRADE click happens at start, each status text is printed as a line,
// and the exit status tells how the upgrade ended.
#include "app/Main.h"

#include <QCoreApplication>
#include <QTimer>
#include <iostream>
#include <memory>

#include "image/HexLoader.h"
#include "platform/Texts.h"
#include "platform/qt/QtPlatform.h"
#include "tools/flash/CommandLine.h"
#include "tools/flash/ConsoleWindow.h"
#include "tools/flash/DryRun.h"
#include "tools/flash/ExitStatus.h"
#include "tools/flash/FileCheck.h"

namespace {

QStringList Arguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char* argv[])
{
    using namespace quillon;
    // The command line is read before any Qt application object exists, so that a usage
    // error, --help and the dry run cost no more than reading it.
    const FlashCommandLine command = ParseFlashCommandLine(Arguments(argc, argv));
    switch (command.What) {
    case FlashCommandLine::Action::Help:
        std::cout << FlashHelpText();
        return kExitDone;
    case FlashCommandLine::Action::Version:
        std::cout << FlashVersionText();
        return kExitDone;
    case FlashCommandLine::Action::UsageError:
        std::cerr << "quillon-flash: " << command.Error << " See quillon-flash --help.\n";
        return kExitUsage;
    case FlashCommandLine::Action::DryRun:
        return RunDryRun(command.Options.File, std::cout, std::cerr);
    case FlashCommandLine::Action::Upgrade:
        break;
    }
    const FlashOptions& options = command.Options;

    // The file first: one the upgrade would refuse is reported before any port is touched.
    const HexFileLoad image = LoadHexFile(options.File);
    if (image.Result != HexFileLoad::Outcome::Loaded) {
        std::cerr << "quillon-flash: " << FileRefusal(options.File, image) << "\n";
        std::cout << text::kOutcomeError << std::endl;
        return kExitFileError;
    }

    // Qt's own event loop wakes up for the 10 ms pacing tick at about half the cost of
    // the GLib loop it would otherwise use.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("quillon-flash");

    std::unique_ptr<ConsoleWindow> console;
    QtPlatform platform([&](const std::string& message) { console->ShowException(message); },
                        [&](const std::string& message) { console->ShowMessage(message); }, options.Ports);
    TForm1 form(platform, options.Arguments);
    console =
        std::make_unique<ConsoleWindow>(form, std::cout, std::cerr, [](int status) { QCoreApplication::exit(status); });
    form.Edit1.SetText(options.File);
    QTimer::singleShot(0, [&] { form.Dispatch(&TForm1::Button4Click); });
    const int status = QCoreApplication::exec();
    console->PrintOutcome();
    return status;
}
