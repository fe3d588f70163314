// quillon-tool: the window. One UPGRADE button starts an upgrade of the device's
// firmware; the pictures, the version, the progress bar and the status line follow it.
#include "app/Main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPixmap>
#include <cmath>
#include <cstdio>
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

int RunWindow(const std::vector<std::string>& ports, const std::vector<std::string>& params, unsigned pageTimeoutMs)
{
    QWidget* dialogParent = nullptr;
    quillon::QtPlatform platform(
        quillon::ShowErrorBox, quillon::ShowMessageBox, ports,
        [&](const quillon::OpenDialog& dialog) { return quillon::ExecuteFileDialog(dialog, dialogParent); });
    quillon::TForm1 form(platform, params);
    form.PageTimeoutMs = pageTimeoutMs;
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
    QGuiApplication::setDesktopFileName("quillon-tool");
    QIcon icon;
    for (int size : {48, 128}) icon.addPixmap(QPixmap::fromImage(quillon::ToolIcon(size)));
    QApplication::setWindowIcon(icon);

    QCommandLineParser parser;
    parser.setApplicationDescription("Upgrades the firmware of a device on a serial port from an Intel HEX file.");
    parser.addHelpOption();
    QCommandLineOption port("port", "Probe this port (repeatable, in the order given) instead of the machine's list.",
                            "NAME");
    parser.addOption(port);
    QCommandLineOption timeout("timeout", "The longest the transfer waits for the device to take a page (default 10).",
                               "SECONDS", "10");
    parser.addOption(timeout);
    parser.addPositionalArgument("[RATE]", "1200, 2400, 4800, 9600, 19200, 38400 or 57600: a slower line rate.");
    parser.process(application);
    bool isNumber = false;
    const double timeoutSeconds = parser.value(timeout).toDouble(&isNumber);
    if (!isNumber || !(timeoutSeconds > 0 && timeoutSeconds < 1e6)) {
        std::fprintf(stderr, "quillon-tool: --timeout needs a number of seconds above 0\n");
        return 2;
    }

    // Whatever escapes start-up or the loop is shown as any error is; the program then ends.
    try {
        RunWindow(ToStrings(parser.values(port)), ToStrings(parser.positionalArguments()),
                  static_cast<unsigned>(std::lround(timeoutSeconds * 1000)));
    } catch (const std::exception& error) {
        quillon::ShowErrorBox(error.what());
    } catch (...) {
        quillon::ShowErrorBox("");
    }
    return 0;
}
