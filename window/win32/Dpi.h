#pragma once
// The density of the screen a window is shown on, as the scale of the window's layout:
// device pixels per window pixel, 1 at 96 dots per inch, 1.5 at 144, 2 at 192. The calls
// that Windows 10 added for screens of different densities are looked up at run time, so
// that the program starts on Windows 7 too (where the whole desktop has one density).
#include <windows.h>

namespace quillon {

inline constexpr UINT kDesignDpi = 96;

// The dots per inch of the screen the window is on, or of the whole desktop.
UINT DpiOfWindow(HWND window);
UINT SystemDpi();
inline double ScaleOfDpi(UINT dpi)
{
    return static_cast<double>(dpi) / kDesignDpi;
}

// The frame's rectangle around a client area of this size with its top-left corner at
// the frame's, at that density.
RECT FrameAroundClient(int clientWidth, int clientHeight, DWORD style, DWORD extendedStyle, UINT dpi);

}  // namespace quillon
