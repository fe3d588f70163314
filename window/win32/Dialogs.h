#pragma once
// The window's modal boxes and its open-file dialog on the Win32 API. Each runs a modal
// loop of Windows' own, which goes on dispatching the thread's messages: timers and
// receive events go on while it is open (platform/win32/EventLoop.h).
#include <windows.h>

#include <optional>
#include <string>

#include "platform/Platform.h"

namespace quillon {

// An exception that escaped a handler: its message, an error icon, OK. `owner` (the
// window, or none) cannot be used while the box is open.
void ShowErrorBox(HWND owner, const std::string& message);
// A message: its text, OK, no icon.
void ShowMessageBox(HWND owner, const std::string& message);
// The open-file dialog: its one filter ("hex file (*.hex)" is shown as "hex file" and
// matches *.hex), opened with the file it last returned. The chosen file's full path, or
// nothing when cancelled or closed. The working folder stays what it was: the file-name
// field's relative names are taken against it.
std::optional<std::string> ExecuteFileDialog(HWND owner, const OpenDialog& dialog);

}  // namespace quillon
