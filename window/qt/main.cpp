// quillon-tool: the window. One UPGRADE button starts an upgrade of the device's
// firmware; the pictures, the version, the progress bar and the status line follow it.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>

#include "app/TForm1.h"
#include "platform/BoxQueue.h"
#include "platform/ConsoleHost.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/qt/QtReactor.h"
#include "window/ToolArguments.h"
#include "window/qt/Dialogs.h"
#include "window/qt/ToolIcon.h"
#include "window/qt/ToolWindow.h"

namespace {

constexpr int kExitNoDisplay = 1;
constexpr int kExitUsage = 2;

// One line for a start without a display that Qt can open, in place of Qt's abort.
std::string NoDisplayLine()
{
    std::string tried;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsSet(name)) continue;
        tried += (tried.empty() ? "" : ", ") + std::string(name) + "=" + qgetenv(name).toStdString();
    }
    const std::string what = tried.empty() ? "no display to open the window on (neither DISPLAY nor "
                                             "WAYLAND_DISPLAY is set)"
                                           : "cannot open the window on the display (" + tried + ")";
    return "quillon-tool: " + what + "; quillon-flash upgrades without one.\n";
}

// While the application object starts, Qt's platform plugin and the libraries below it
// (libxcb, libwayland) may complain on stderr, and a start without a display that Qt can
// open ends in Qt's fatal message, an abort and a core dump. Everything printed meanwhile
// is held back: shown once the start has succeeded, dropped for the one line if it fails.
class HeldStart {
public:
    HeldStart() : held_(std::tmpfile())
    {
        std::fflush(stderr);
        RealStderr() = dup(STDERR_FILENO);
        if (held_ && RealStderr() >= 0) dup2(fileno(held_), STDERR_FILENO);
        QtHandler() = qInstallMessageHandler(OnMessage);
    }
    ~HeldStart()
    {
        qInstallMessageHandler(QtHandler());
        std::fflush(stderr);
        if (RealStderr() >= 0) {
            dup2(RealStderr(), STDERR_FILENO);
            close(RealStderr());
        }
        if (!held_) return;
        std::rewind(held_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0;) std::fwrite(buffer, 1, n, stderr);
        std::fclose(held_);
    }
    HeldStart(const HeldStart&) = delete;
    HeldStart& operator=(const HeldStart&) = delete;

private:
    static int& RealStderr()
    {
        static int descriptor = -1;
        return descriptor;
    }
    static QtMessageHandler& QtHandler()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtFatalMsg) return QtHandler()(type, context, message);
        const std::string line = NoDisplayLine();
        const int out = RealStderr() >= 0 ? RealStderr() : STDERR_FILENO;
        if (write(out, line.data(), line.size()) < 0) {
            // Nowhere left to say it; the status tells.
        }
        std::_Exit(kExitNoDisplay);
    }

    std::FILE* held_;
};

int RunWindow(const quillon::ToolCommandLine& command)
{
    QWidget* dialogParent = nullptr;
    // The POSIX platform (the terminal's serial port, network ports, the port list from
    // sysfs) on Qt's event loop, which runs the window.
    quillon::QtReactor reactor;
    // Each box is shown from the event loop once the handler that asked for it has returned.
    quillon::BoxQueue boxes([&](std::function<void()> task) { reactor.Post(std::move(task)); },
                            [](quillon::BoxKind kind, const std::string& message) {
                                kind == quillon::BoxKind::Error ? quillon::ShowErrorBox(message)
                                                                : quillon::ShowMessageBox(message);
                            });
    quillon::PosixPlatform platform(
        reactor, [&](const std::string& message) { boxes.Add(quillon::BoxKind::Error, message); },
        [&](const std::string& message) { boxes.Add(quillon::BoxKind::Message, message); }, command.Ports,
        [&](const quillon::OpenDialog& dialog) { return quillon::ExecuteFileDialog(dialog, dialogParent); });
    quillon::TForm1 form(platform, command.Arguments);
    if (command.PageTimeoutMs > 0) form.PageTimeoutMs = command.PageTimeoutMs;
    if (!command.File.empty()) form.Edit1.SetText(command.File);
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
    // Read before the application object exists: --help and --version need no display.
    const quillon::ToolCommandLine command = quillon::ParseToolCommandLine(quillon::ProgramArguments(argc, argv));
    switch (command.What) {
    case quillon::ToolCommandLine::Action::Help:
        std::cout << quillon::ToolHelpText();
        return 0;
    case quillon::ToolCommandLine::Action::Version:
        std::cout << quillon::ToolVersionText();
        return 0;
    case quillon::ToolCommandLine::Action::UsageError:
        std::cerr << "quillon-tool: " << command.Error << " See quillon-tool --help.\n";
        return kExitUsage;
    case quillon::ToolCommandLine::Action::Run:
        break;
    }

    std::optional<HeldStart> held(std::in_place);
    QApplication application(argc, argv);
    held.reset();

    QApplication::setApplicationName("quillon-tool");
    QGuiApplication::setDesktopFileName("org.example.quillon_tool");
    QIcon icon;
    for (int size : {48, 128}) icon.addPixmap(QPixmap::fromImage(quillon::ToolIcon(size)));
    QApplication::setWindowIcon(icon);

    // Whatever escapes start-up or the loop is shown as any error is; the program then ends.
    try {
        RunWindow(command);
    } catch (const std::exception& error) {
        quillon::ShowErrorBox(error.what());
    } catch (...) {
        quillon::ShowErrorBox("");
    }
    return 0;
}
