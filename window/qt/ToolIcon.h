#pragma once
// The program's icon, drawn like the window's pictures: a raised lime button with the
// pictures' outline, highlight and two-tone shadow, and a black arrow pointing up.
#include <QImage>

class QPainter;

namespace quillon {

// The icon's side in drawing units: at this many pixels every edge falls on a pixel.
inline constexpr int kToolIconGrid = 48;

// Draws the icon on a square of kToolIconGrid units from the painter's origin, in
// shapes only, so that a bitmap and a vector drawing (SVG) come from the same code.
void DrawToolIcon(QPainter& painter);

// A square image of the size, transparent around the button.
QImage ToolIcon(int size);

}  // namespace quillon
