#pragma once
// The close box of a window as an X client: the window manager's request to close,
// sent as it would send it. Kept apart because Xlib's macros clash with other headers.
#include <string>

namespace quillon::test {

// False when the display could not be opened.
bool RequestClose(const std::string& display, unsigned long window);

}  // namespace quillon::test
