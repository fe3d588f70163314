#include "window/win32/WindowFonts.h"

#include <cmath>
#include <vector>

#include "window/Layout.h"

namespace quillon {

namespace {

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool Installed(const wchar_t* face)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The first of the faces that is installed; the last one else, which GDI replaces by a
// face of the same family.
const wchar_t* FirstInstalled(std::initializer_list<const wchar_t*> faces)
{
    for (const wchar_t* face : faces)
        if (Installed(face)) return face;
    return *(faces.end() - 1);
}

const wchar_t* TextFace()
{
    static const wchar_t* face = FirstInstalled({L"Microsoft Sans Serif", L"MS Sans Serif", L"Tahoma"});
    return face;
}

const wchar_t* BoldFace()
{
    static const wchar_t* face = FirstInstalled({L"Arial", L"DejaVu Sans", L"Tahoma", L"Microsoft Sans Serif"});
    return face;
}

Font NewFont(const wchar_t* face, int pixels, int weight, int width = 0, DWORD quality = DEFAULT_QUALITY)
{
    // A negative height is the characters' height without the line's leading: Qt's pixel size.
    return Font(CreateFontW(-pixels, width, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, quality, VARIABLE_PITCH | FF_SWISS, face));
}

}  // namespace

Font FixedWidthFont(int pixels)
{
    // GDI maps a face that is not installed to one of the same pitch and family.
    static const wchar_t* face = FirstInstalled({L"Consolas", L"Lucida Console", L"DejaVu Sans Mono", L"Courier New"});
    return Font(CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, face));
}

Font WindowFont(double scale)
{
    return NewFont(TextFace(), layout::Scaled(layout::kWindowFontPixels, scale), FW_NORMAL);
}

Font UpgradeCaptionFont(double scale)
{
    return NewFont(BoldFace(), layout::Scaled(layout::kCaptionFontPixels, scale), FW_BOLD);
}

Font PictureCaptionFont(int capitalHeight)
{
    // The smallest size whose capitals reach the height; fonts differ in their proportions.
    // Narrowed a little, the wide bold sans-serif fits DONE/NEW inside the focus frame.
    constexpr double kNarrowed = 0.85;
    Font font;
    for (int pixels = capitalHeight; pixels <= 3 * capitalHeight; ++pixels) {
        const Font natural = NewFont(BoldFace(), pixels, FW_BOLD, 0, NONANTIALIASED_QUALITY);
        const HDC screen = GetDC(nullptr);
        const HGDIOBJ before = SelectObject(screen, natural.get());
        TEXTMETRICW metrics{};
        GetTextMetricsW(screen, &metrics);
        SelectObject(screen, before);
        ReleaseDC(nullptr, screen);
        const int width = std::max(1, static_cast<int>(std::lround(metrics.tmAveCharWidth * kNarrowed)));
        font = NewFont(BoldFace(), pixels, FW_BOLD, width, NONANTIALIASED_QUALITY);
        if (InkBounds(font.get(), L"E").Height() >= capitalHeight) break;
    }
    return font;
}

PixelRect InkBounds(HFONT font, std::wstring_view text)
{
    const HDC screen = GetDC(nullptr);
    const HDC canvas = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ before = SelectObject(canvas, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas, &metrics);
    SIZE extent{};
    GetTextExtentPoint32W(canvas, text.data(), static_cast<int>(text.size()), &extent);
    const int line = static_cast<int>(metrics.tmHeight);
    const POINT origin{line, 2 * line};
    const int width = static_cast<int>(extent.cx) + 2 * line, height = 3 * line;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP scratch = CreateDIBSection(canvas, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    PixelRect inked{0, 0, -1, -1};
    if (scratch != nullptr) {
        const HGDIOBJ beforeBitmap = SelectObject(canvas, scratch);
        const RECT all{0, 0, width, height};
        FillRect(canvas, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(canvas, TRANSPARENT);
        SetTextColor(canvas, RGB(0, 0, 0));
        SetTextAlign(canvas, TA_BASELINE | TA_LEFT);
        TextOutW(canvas, origin.x, origin.y, text.data(), static_cast<int>(text.size()));
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        bool any = false;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if ((pixels[y * width + x] & 0xFFFFFF) == 0xFFFFFF) continue;
                if (!any) inked = {x, y, x, y};
                any = true;
                inked.Left = std::min(inked.Left, x), inked.Right = std::max(inked.Right, x);
                inked.Top = std::min(inked.Top, y), inked.Bottom = std::max(inked.Bottom, y);
            }
        }
        if (any) inked = {inked.Left - origin.x, inked.Top - origin.y, inked.Right - origin.x, inked.Bottom - origin.y};
        SelectObject(canvas, beforeBitmap);
        DeleteObject(scratch);
    }
    SelectObject(canvas, before);
    DeleteDC(canvas);
    return inked;
}

}  // namespace quillon
