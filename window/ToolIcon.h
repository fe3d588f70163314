#pragma once
// The program's icon, drawn like the window's pictures: a raised lime button with the
// pictures' outline, highlight and two-tone shadow, and a black arrow pointing up.
#include <QImage>

namespace quillon {

// A square image of the size, transparent around the button.
QImage ToolIcon(int size);

}  // namespace quillon
