#pragma once
// A box of the window's own for a text laid out in lines and columns (the help): the text
// as written, in a fixed-width font, in a read-only field that the box is sized to, and
// OK. A message box would wrap it again in its own font and width ("115200 bit/ s").
// Where the screen is too small for it, the field scrolls. Return, Escape and OK close
// it; the text can be selected and copied.
#include <windows.h>

#include <string>

namespace quillon {

// The box's field, for the tests: a read-only multi-line edit control.
inline constexpr int kTextBoxFieldId = 100;

// Shows the text (lines apart by "\n") in the modal box titled as the window's boxes are,
// until it is closed. `owner` (the window, or none) cannot be used while it is open.
void ShowTextBox(HWND owner, const std::string& text);

}  // namespace quillon
