/*
 * Draws the state pictures into pixel buffers and turns such buffers into GDI bitmaps.
 * StatePicturePixels copies the design's frame into a DIB section, lets GDI write the caption
 * there and reads the pixels back; NewBitmap goes from pixels to a bitmap only.
 */
#include "window/win32/Pictures.h"

#include <algorithm>
#include <cstring>

#include "platform/Texts.h"
#include "platform/win32/Win32Text.h"
#include "window/win32/WindowFonts.h"

namespace quillon {

namespace {

// A 32-bit top-down DIB section: its pixels are laid out as an Rgb's, 0x..RRGGBB.
HBITMAP NewSection(HDC dc, int width, int height, std::uint32_t** bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative for top-down rows. At 32 bits a row has no padding, so pixel (x, y) is bits[y *
    // width + x]: with width 90, (3, 2) is at 183.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    const HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<std::uint32_t*>(pixels);
    return section;
}

}  // namespace

PixelImage StatePicturePixels(Rgb face, std::string_view caption, double scale)
{
    PixelImage image = StatePictureFrame(face, scale);
    const std::wstring text = WideText(caption);
    // Drawn in device pixels, with a font whose capitals are as high as the scaled design's.
    const Font font = PictureCaptionFont(CaptionCapitalHeight(scale));
    const PixelPoint origin =
        CaptionOrigin(CaptionFace(scale), InkBounds(font.get(), text), InkBounds(font.get(), L"E"));

    const HDC canvas = CreateCompatibleDC(nullptr);
    std::uint32_t* bits = nullptr;
    const HBITMAP section = NewSection(canvas, image.Width, image.Height, &bits);
    // Without a section the picture is returned with no caption.
    if (section == nullptr) {
        DeleteDC(canvas);
        return image;
    }
    std::memcpy(bits, image.Pixels.data(), image.Pixels.size() * sizeof(Rgb));
    const HGDIOBJ beforeBitmap = SelectObject(canvas, section);
    const HGDIOBJ beforeFont = SelectObject(canvas, font.get());
    SetBkMode(canvas, TRANSPARENT);
    SetTextColor(canvas, RGB(RedOf(kOutline), GreenOf(kOutline), BlueOf(kOutline)));
    // origin.Y is therefore the baseline of the text, not its top.
    SetTextAlign(canvas, TA_BASELINE | TA_LEFT);
    TextOutW(canvas, origin.X, origin.Y, text.data(), static_cast<int>(text.size()));
    // GDI may batch its drawing; without the flush the loop could read pixels that lack the
    // caption.
    GdiFlush();
    // The section's top byte carries no alpha, so it is set to opaque: 0x00123456 becomes
    // 0xFF123456.
    for (std::size_t i = 0; i < image.Pixels.size(); ++i) image.Pixels[i] = 0xFF000000u | (bits[i] & 0xFFFFFFu);
    // The section must be out of the canvas before it is deleted.
    SelectObject(canvas, beforeFont);
    SelectObject(canvas, beforeBitmap);
    DeleteObject(section);
    DeleteDC(canvas);
    return image;
}

PixelImage RunningPixels(double scale)
{
    return StatePicturePixels(kYellowFace, text::kRunningPicture, scale);
}

PixelImage DonePixels(double scale)
{
    return StatePicturePixels(kLimeFace, text::kDonePicture, scale);
}

PixelImage ErrorPixels(double scale)
{
    return StatePicturePixels(kRedFace, text::kErrorPicture, scale);
}

HBITMAP NewBitmap(const PixelImage& image, int width, int height)
{
    // A box larger than the image gets a bitmap of the image's size, so At stays within it: a 100
    // x 40 box and a 90 x 48 image give 90 x 40.
    width = std::min(width, image.Width);
    height = std::min(height, image.Height);
    std::uint32_t* bits = nullptr;
    const HBITMAP section = NewSection(nullptr, width, height, &bits);
    if (section == nullptr) return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[y * width + x] = image.At(x, y) & 0xFFFFFFu;
    return section;
}

}  // namespace quillon
