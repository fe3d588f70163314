#include "window/PictureDesign.h"

#include <cmath>

namespace quillon {

namespace {

// An image of `width` x `height` picture pixels at a scale, painted in picture pixels.
class Canvas {
public:
    Canvas(int width, int height, double scale)
        : scale_(scale), image_(DeviceEdge(width, scale), DeviceEdge(height, scale), kPictureBackground)
    {
    }

    // The device pixels of the picture pixels from left to right, top to bottom.
    PixelRect Device(int left, int top, int right, int bottom) const
    {
        return {DeviceEdge(left, scale_), DeviceEdge(top, scale_), DeviceEdge(right + 1, scale_) - 1,
                DeviceEdge(bottom + 1, scale_) - 1};
    }
    void Paint(int left, int top, int right, int bottom, Rgb colour)
    {
        const PixelRect device = Device(left, top, right, bottom);
        for (int y = device.Top; y <= device.Bottom; ++y)
            for (int x = device.Left; x <= device.Right; ++x) image_.At(x, y) = colour;
    }
    void HorizontalLine(int y, int left, int right, Rgb colour) { Paint(left, y, right, y, colour); }
    void VerticalLine(int x, int top, int bottom, Rgb colour) { Paint(x, top, x, bottom, colour); }
    PixelImage& Image() { return image_; }

private:
    double scale_;
    PixelImage image_;
};

}  // namespace

int DeviceEdge(int pictureEdge, double scale)
{
    return static_cast<int>(std::lround(pictureEdge * scale));
}

PixelImage StatePictureFrame(Rgb face, double scale)
{
    using namespace state_picture;
    Canvas canvas(kStatePictureWidth, kStatePictureHeight, scale);
    canvas.Paint(0, 0, kStatePictureWidth - 1, kStatePictureHeight - 1, face);
    // The top row and the left column lie outside the button.
    canvas.HorizontalLine(0, 0, kStatePictureWidth - 1, kPictureBackground);
    canvas.VerticalLine(0, 0, kStatePictureHeight - 1, kPictureBackground);
    // The outline of the button that has the focus; its bottom edge lies below the picture.
    canvas.HorizontalLine(kOutlineTop, kOutlineLeft, kOutlineRight, kOutline);
    canvas.VerticalLine(kOutlineLeft, kOutlineTop, kOuterShadowBottom, kOutline);
    canvas.VerticalLine(kOutlineRight, kOutlineTop, kOuterShadowBottom, kOutline);
    // Raised: lit from the upper left, a two-pixel shadow below and to the right.
    canvas.HorizontalLine(kHighlightTop, kHighlightLeft, kInnerShadowRight - 1, kHighlight);
    canvas.VerticalLine(kHighlightLeft, kHighlightTop, kInnerShadowBottom - 1, kHighlight);
    canvas.HorizontalLine(kInnerShadowBottom, kHighlightLeft, kInnerShadowRight, kInnerShadow);
    canvas.VerticalLine(kInnerShadowRight, kHighlightTop, kInnerShadowBottom, kInnerShadow);
    canvas.HorizontalLine(kOuterShadowBottom, kOutlineLeft + 1, kOuterShadowRight, kOuterShadow);
    canvas.VerticalLine(kOuterShadowRight, kOutlineTop + 1, kOuterShadowBottom, kOuterShadow);
    // The dotted focus frame: every other pixel, counted along the frame.
    for (int x = kFocusLeft; x <= kFocusRight; ++x)
        for (int y : {kFocusTop, kFocusBottom})
            if ((x + y) % 2 == 0) canvas.Paint(x, y, x, y, kOutline);
    for (int y = kFocusTop + 1; y < kFocusBottom; ++y)
        for (int x : {kFocusLeft, kFocusRight})
            if ((x + y) % 2 == 0) canvas.Paint(x, y, x, y, kOutline);
    return std::move(canvas.Image());
}

int CaptionCapitalHeight(double scale)
{
    return DeviceEdge(state_picture::kCaptionHeight, scale);
}

PixelRect CaptionFace(double scale)
{
    using namespace state_picture;
    const Canvas canvas(kStatePictureWidth, kStatePictureHeight, scale);
    return canvas.Device(kHighlightLeft + 1, kHighlightTop + 1, kInnerShadowRight - 1, kInnerShadowBottom - 1);
}

PixelPoint CaptionOrigin(const PixelRect& face, const PixelRect& across, const PixelRect& capitals)
{
    return {face.Left + (face.Width() - across.Width()) / 2 - across.Left,
            face.Top + (face.Height() - capitals.Height()) / 2 - capitals.Top};
}

PixelImage LampPixels(bool lit, double scale)
{
    // Each device pixel by the distance of its centre from the lamp's centre, in picture
    // pixels: the finer the device, the rounder the lamp.
    constexpr double kCentre = kLampSize / 2.0;
    constexpr double kRimOuter = 8.5, kBezelOuter = 7.5, kCentreOuter = 5.3;
    // The highlight on the centre, towards the light: at scale 1 the pixel at 6, 6 and its
    // four neighbours.
    constexpr double kHighlightCentre = 6.5, kHighlightRadius = 1.2;
    Canvas canvas(kLampSize, kLampSize, scale);
    PixelImage& image = canvas.Image();
    const double perPixel = static_cast<double>(image.Width) / kLampSize;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const double px = (x + 0.5) / perPixel, py = (y + 0.5) / perPixel;
            const double dx = px - kCentre, dy = py - kCentre;
            const double distance = std::hypot(dx, dy);
            Rgb colour = kPictureBackground;
            if (std::hypot(px - kHighlightCentre, py - kHighlightCentre) <= kHighlightRadius) {
                colour = kLampHighlight;
            } else if (distance <= kCentreOuter) {
                colour = lit ? kLampLit : kLampDark;
            } else if (distance <= kBezelOuter) {
                // Light falls from the upper left: how far the pixel faces it, -1 to 1.
                const double facing = -(dx + dy) / (std::sqrt(2.0) * distance);
                colour = facing > 0.4 ? kBezelLight : facing < -0.4 ? kBezelDark : kBezelMiddle;
            } else if (distance <= kRimOuter) {
                colour = kOutline;
            }
            image.At(x, y) = colour;
        }
    }
    return std::move(image);
}

}  // namespace quillon
