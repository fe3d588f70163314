/*
 * Each density call is looked up in user32 once and kept in a function-local static; a null result
 * selects the older desktop-wide call. DpiOfWindow falls back on SystemDpi, whose own fallback
 * ends at kDesignDpi.
 */
#include "window/win32/Dpi.h"

namespace quillon {

namespace {

// Nothing checks `Function` against the export, so its parameters and WINAPI must match. Null
// where user32 lacks the name.
template <typename Function>
Function User32(const char* name)
{
    // user32 is loaded in every program with a window.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

UINT SystemDpi()
{
    using GetDpiForSystemFunction = UINT(WINAPI*)();
    static const auto getDpiForSystem = User32<GetDpiForSystemFunction>("GetDpiForSystem");  // Windows 10 1607
    if (getDpiForSystem != nullptr) return getDpiForSystem();
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

UINT DpiOfWindow(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32<GetDpiForWindowFunction>("GetDpiForWindow");  // Windows 10 1607
    // 0 stands for no answer, whether the function or the window is missing.
    const UINT dpi = getDpiForWindow != nullptr && window != nullptr ? getDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

RECT FrameAroundClient(int clientWidth, int clientHeight, DWORD style, DWORD extendedStyle, UINT dpi)
{
    using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32<AdjustFunction>("AdjustWindowRectExForDpi");  // Windows 10 1607
    // Grows outwards from the client area, so left and top can come back negative.
    RECT frame{0, 0, clientWidth, clientHeight};
    if (adjustForDpi != nullptr)
        adjustForDpi(&frame, style, FALSE, extendedStyle, dpi);
    else
        AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    return frame;
}

}  // namespace quillon
