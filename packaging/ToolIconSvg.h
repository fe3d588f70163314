#pragma once
// The program's icon as a scalable drawing (SVG) for the icon theme, painted by the code
// that paints the window's icon bitmaps (window/ToolIcon.h).
#include <QByteArray>

namespace quillon {

// The SVG document, kToolIconGrid units square; empty if painting failed.
QByteArray ToolIconSvg();

}  // namespace quillon
