#pragma once
// What the window's own widgets tell screen readers through Qt's accessibility interface:
// the pictures as buttons or images, the status line as a status bar. Qt's widgets tell
// their own.
namespace quillon {

// Registers the interfaces of the window's own widgets with Qt, once; each such widget
// calls it before Qt can ask for its interface.
void InstallWindowAccessibility();

}  // namespace quillon
