#pragma once
// The window's modal boxes and its open-file dialog. Each runs its own event loop, so
// timers and receive events go on while it is open.
#include <optional>
#include <string>

#include "platform/Platform.h"

class QWidget;

namespace quillon {

// An exception that escaped a handler: its message, an error icon, OK.
void ShowErrorBox(const std::string& message);
// A message: its text, OK, no icon.
void ShowMessageBox(const std::string& message);
// The least width of a box: its title, and room for a window manager's title bar to
// show it whole.
int BoxWidthForTitle();
// The open-file dialog over `parent`: its one filter, opened with the file it last
// returned. The chosen file's full path, or nothing when cancelled or closed.
std::optional<std::string> ExecuteFileDialog(const OpenDialog& dialog, QWidget* parent);

}  // namespace quillon
