// quillon-tool: the window. One UPGRADE button starts an upgrade of the device's
// firmware; the pictures, the version, the progress bar and the status line follow it.
#include "app/Main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPixmap>
#include <exception>
#include <memory>

#include "platform/qt/QtPlatform.h"
#include "window/Dialogs.h"
#include "window/ToolIcon.h"
#include "window/ToolWindow.h"

namespace {

std::vector<std::string> ToStrings(const QStringList& list)
{
    std::vector<std::string> strings;
    for (const QString& item : list) strings.push_back(item.toStdString());
    return strings;
}

int RunWindow(const std::vector<std::string>& ports, const std::vector<std::string>& params)
{
    QWidget* dialogParent = nullptr;
    quillon::QtPlatform platform(
        quillon::ShowErrorBox, quillon::ShowMessageBox, ports,
        [&](const quillon::OpenDialog& dialog) { return quillon::ExecuteFileDialog(dialog, dialogParent); });
    quillon::TForm1 form(platform, params);
    quillon::ToolWindow window(form);
    dialogParent = &window;
    window.show();
    // Closing the window ends the loop; the logic then closes the port without the
    // finish command.
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("quillon-tool");
    QGuiApplication::setDesktopFileName("org.example.quillon_tool");
    QIcon icon;
    for (int size : {48, 128}) icon.addPixmap(QPixmap::fromImage(quillon::ToolIcon(size)));
    QApplication::setWindowIcon(icon);

    QCommandLineParser parser;
    parser.setApplicationDescription("Upgrades the firmware of a device on a serial port from an Intel HEX file.");
    parser.addHelpOption();
    QCommandLineOption port("port", "Probe this port (repeatable, in the order given) instead of the machine's list.",
                            "NAME");
    parser.addOption(port);
    parser.addPositionalArgument("[RATE]", "1200, 2400, 4800, 9600, 19200, 38400 or 57600: a slower line rate.");
    parser.process(application);

    // Whatever escapes start-up or the loop is shown as any error is; the program then ends.
    try {
        RunWindow(ToStrings(parser.values(port)), ToStrings(parser.positionalArguments()));
    } catch (const std::exception& error) {
        quillon::ShowErrorBox(error.what());
    } catch (...) {
        quillon::ShowErrorBox("");
    }
    return 0;
}
