// quillon-tool.exe: the window on Windows. One UPGRADE button starts an upgrade of the
// device's firmware; the pictures, the version, the progress bar and the status line
// follow it. A program without a console: --help is shown in a box of its own that keeps
// its columns, --version and a usage error in a message box.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <functional>
#include <string>

#include "app/TForm1.h"
#include "platform/BoxQueue.h"
#include "platform/ConsoleHost.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32Platform.h"
#include "window/ToolArguments.h"
#include "window/win32/Dialogs.h"
#include "window/win32/TextBox.h"
#include "window/win32/ToolWindow.h"

namespace {

constexpr int kExitUsage = 2;

int RunWindow(const quillon::ToolCommandLine& command, int showCommand)
{
    quillon::Win32EventLoop loop;
    HWND owner = nullptr;  // the window, once it exists: the boxes' owner
    // Each box is shown from the event loop once the handler that asked for it has returned.
    quillon::BoxQueue boxes([&](std::function<void()> task) { loop.Post(std::move(task)); },
                            [&](quillon::BoxKind kind, const std::string& message) {
                                kind == quillon::BoxKind::Error ? quillon::ShowErrorBox(owner, message)
                                                                : quillon::ShowMessageBox(owner, message);
                            });
    quillon::Win32Platform platform(
        loop, [&](const std::string& message) { boxes.Add(quillon::BoxKind::Error, message); },
        [&](const std::string& message) { boxes.Add(quillon::BoxKind::Message, message); }, command.Ports,
        [&](const quillon::OpenDialog& dialog) { return quillon::ExecuteFileDialog(owner, dialog); });
    quillon::TForm1 form(platform, command.Arguments);
    if (command.PageTimeoutMs > 0) form.PageTimeoutMs = command.PageTimeoutMs;
    if (!command.File.empty()) form.Edit1.SetText(command.File);
    quillon::Win32ToolWindow window(form);
    owner = window.Handle();
    // Closing the window ends the loop; the logic then closes the port without the
    // finish command.
    window.Closed = [&] {
        owner = nullptr;
        loop.Quit(0);
    };
    loop.PreTranslate = [&](void* message) { return window.TakeDialogMessage(*static_cast<MSG*>(message)); };
    window.Show(showCommand);
    return loop.Run();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    // The command line as Windows has it, in UTF-16, whatever the code page.
    const quillon::ToolCommandLine command = quillon::ParseToolCommandLine(quillon::ProgramArguments(0, nullptr));
    switch (command.What) {
    case quillon::ToolCommandLine::Action::Help:
        quillon::ShowTextBox(nullptr, quillon::ToolHelpText());  // its columns as written
        return 0;
    case quillon::ToolCommandLine::Action::Version:
        quillon::ShowMessageBox(nullptr, quillon::ToolVersionText());
        return 0;
    case quillon::ToolCommandLine::Action::UsageError:
        quillon::ShowErrorBox(nullptr, "quillon-tool: " + command.Error + " See quillon-tool --help.");
        return kExitUsage;
    case quillon::ToolCommandLine::Action::Run:
        break;
    }

    // The file dialog's shell and the screen readers' annotations are COM's.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // Whatever escapes start-up or the loop is shown as any error is; the program then ends.
    try {
        RunWindow(command, showCommand);
    } catch (const std::exception& error) {
        quillon::ShowErrorBox(nullptr, error.what());
    } catch (...) {
        quillon::ShowErrorBox(nullptr, "");
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}
