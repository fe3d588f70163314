#pragma once
// The window's pictures as pixels, the same on every toolkit: the picture of a raised
// push button with the focus (RUNNING, DONE/NEW, ERROR) but for its caption, which each
// toolkit draws with its own fonts, and the transmit lamp, dark or lit.
//
// Each is drawn for a scale, the device pixels per window pixel (2 on a screen of double
// density): the same design, its lines and dots whole device pixels wide, the lamp drawn
// at the device's density rather than enlarged. At 1 it is the design pixel for pixel.
#include <cstdint>
#include <vector>

namespace quillon {

// A colour as 0xFFRRGGBB (opaque), as Qt's QRgb holds one.
using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return 0xFF000000u | (Rgb{red} << 16) | (Rgb{green} << 8) | Rgb{blue};
}
constexpr std::uint8_t RedOf(Rgb colour)
{
    return static_cast<std::uint8_t>(colour >> 16);
}
constexpr std::uint8_t GreenOf(Rgb colour)
{
    return static_cast<std::uint8_t>(colour >> 8);
}
constexpr std::uint8_t BlueOf(Rgb colour)
{
    return static_cast<std::uint8_t>(colour);
}

inline constexpr Rgb kPictureBackground = MakeRgb(236, 233, 216);
inline constexpr Rgb kHighlight = MakeRgb(255, 255, 255);
inline constexpr Rgb kInnerShadow = MakeRgb(172, 168, 153);
inline constexpr Rgb kOuterShadow = MakeRgb(113, 111, 100);
inline constexpr Rgb kOutline = MakeRgb(0, 0, 0);
inline constexpr Rgb kYellowFace = MakeRgb(255, 255, 0);
inline constexpr Rgb kLimeFace = MakeRgb(0, 255, 0);
inline constexpr Rgb kRedFace = MakeRgb(255, 0, 0);
inline constexpr Rgb kBezelLight = MakeRgb(255, 255, 255);
inline constexpr Rgb kBezelMiddle = MakeRgb(192, 192, 192);
inline constexpr Rgb kBezelDark = MakeRgb(128, 128, 128);
inline constexpr Rgb kLampLit = MakeRgb(0, 255, 0);
inline constexpr Rgb kLampDark = MakeRgb(0, 0, 0);
inline constexpr Rgb kLampHighlight = MakeRgb(192, 192, 192);

inline constexpr int kStatePictureWidth = 114;  // one column wider than its box: the last is never seen
inline constexpr int kStatePictureHeight = 49;
inline constexpr int kLampSize = 17;

// Where the parts of a state picture lie, in picture pixels at scale 1.
namespace state_picture {
inline constexpr int kOutlineTop = 1, kOutlineLeft = 1, kOutlineRight = 113;
inline constexpr int kHighlightTop = 2, kHighlightLeft = 2;
inline constexpr int kInnerShadowBottom = 47, kInnerShadowRight = 111;
inline constexpr int kOuterShadowBottom = 48, kOuterShadowRight = 112;
inline constexpr int kFocusLeft = 5, kFocusTop = 5, kFocusRight = 108, kFocusBottom = 44;
inline constexpr int kCaptionHeight = 12;  // of the capitals
}  // namespace state_picture

// Device pixels from Left to Right and from Top to Bottom, both included.
struct PixelRect {
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};

// An image in device pixels, row by row from the top.
struct PixelImage {
    int Width = 0;
    int Height = 0;
    std::vector<Rgb> Pixels;

    PixelImage(int width, int height, Rgb fill)
        : Width(width), Height(height), Pixels(std::size_t(width) * height, fill)
    {
    }
    Rgb& At(int x, int y) { return Pixels[std::size_t(y) * Width + x]; }
    Rgb At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
};

// The device pixel at which a picture pixel's edge falls: each picture pixel covers the
// device pixels from its left (top) edge to its right (bottom) one, so that they tile the
// image without gaps at any scale.
int DeviceEdge(int pictureEdge, double scale);

// A state picture without its caption, the face in `face`.
PixelImage StatePictureFrame(Rgb face, double scale);
// The height in device pixels the caption's capitals have, and the face it is centred
// on (between the highlight and the shadow, which may differ in thickness when the scale
// is not whole).
int CaptionCapitalHeight(double scale);
PixelRect CaptionFace(double scale);
// Where the caption starts on its baseline so that it is centred on the face by the pixels
// it covers: across by the whole caption (`across`), up and down by its capitals
// (`capitals`, so that a slash reaching below them does not lift them); both relative
// to that point, as drawn.
struct PixelPoint {
    int X = 0, Y = 0;
};
PixelPoint CaptionOrigin(const PixelRect& face, const PixelRect& across, const PixelRect& capitals);

// The round transmit lamp, lime when lit, black when dark.
PixelImage LampPixels(bool lit, double scale);

}  // namespace quillon
