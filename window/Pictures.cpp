#include "window/Pictures.h"

#include <QPainter>
#include <cmath>

#include "window/ShownText.h"
#include "window/WindowFonts.h"

namespace quillon {

namespace {

// An image for a picture of `width` x `height` picture pixels at a scale, painted in
// picture pixels: each covers the device pixels from the rounded position of its left
// (top) edge to that of its right (bottom) edge, so that the picture's pixels tile the
// image without gaps at any scale.
class Canvas {
public:
    Canvas(int width, int height, qreal scale) : scale_(scale), image_(Edge(width), Edge(height), QImage::Format_RGB32)
    {
    }

    int Edge(int pixels) const { return static_cast<int>(std::lround(pixels * scale_)); }
    // The device pixels of a rectangle of picture pixels.
    QRect Device(const QRect& pixels) const
    {
        return QRect(QPoint(Edge(pixels.left()), Edge(pixels.top())),
                     QPoint(Edge(pixels.right() + 1) - 1, Edge(pixels.bottom() + 1) - 1));
    }
    void Paint(const QRect& pixels, QRgb colour)
    {
        const QRect device = Device(pixels);
        for (int y = device.top(); y <= device.bottom(); ++y)
            for (int x = device.left(); x <= device.right(); ++x) image_.setPixel(x, y, colour);
    }
    void HorizontalLine(int y, int left, int right, QRgb colour)
    {
        Paint(QRect(QPoint(left, y), QPoint(right, y)), colour);
    }
    void VerticalLine(int x, int top, int bottom, QRgb colour)
    {
        Paint(QRect(QPoint(x, top), QPoint(x, bottom)), colour);
    }
    QImage& Image() { return image_; }
    // The finished image, which knows its scale (painting on it afterwards would be scaled).
    QImage Finished()
    {
        image_.setDevicePixelRatio(scale_);
        return image_;
    }

private:
    qreal scale_;
    QImage image_;
};

// The caption centred on the face by the pixels it covers: across by the whole caption,
// up and down by its capitals, so that a slash reaching below them does not lift them.
// Drawn in device pixels, with a font whose capitals are as high as the scaled design's.
void DrawCaption(Canvas& canvas, const QString& caption)
{
    using namespace state_picture;
    const QFont font = PictureCaptionFont(canvas.Edge(kCaptionHeight));
    const QRect across = InkBounds(font, caption);
    const QRect capitals = InkBounds(font, "E");
    // The face between the highlight and the shadow, which may differ in thickness when the
    // scale is not whole.
    const QRect face = canvas.Device(
        QRect(QPoint(kHighlightLeft + 1, kHighlightTop + 1), QPoint(kInnerShadowRight - 1, kInnerShadowBottom - 1)));
    const QPoint origin(face.left() + (face.width() - across.width()) / 2 - across.left(),
                        face.top() + (face.height() - capitals.height()) / 2 - capitals.top());
    QPainter painter(&canvas.Image());
    painter.setFont(font);
    painter.setPen(QColor(kOutline));
    painter.drawText(origin, caption);
}

}  // namespace

QImage StatePicture(QRgb face, const QString& caption, qreal scale)
{
    using namespace state_picture;
    Canvas canvas(kStatePictureWidth, kStatePictureHeight, scale);
    canvas.Image().fill(face);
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
            if ((x + y) % 2 == 0) canvas.Paint(QRect(x, y, 1, 1), kOutline);
    for (int y = kFocusTop + 1; y < kFocusBottom; ++y)
        for (int x : {kFocusLeft, kFocusRight})
            if ((x + y) % 2 == 0) canvas.Paint(QRect(x, y, 1, 1), kOutline);
    DrawCaption(canvas, caption);
    return canvas.Finished();
}

QImage RunningPicture(qreal scale)
{
    return StatePicture(kYellowFace, Shown(text::kRunningPicture), scale);
}

QImage DonePicture(qreal scale)
{
    return StatePicture(kLimeFace, Shown(text::kDonePicture), scale);
}

QImage ErrorPicture(qreal scale)
{
    return StatePicture(kRedFace, Shown(text::kErrorPicture), scale);
}

QImage LampPicture(bool lit, qreal scale)
{
    // Each device pixel by the distance of its centre from the lamp's centre, in picture
    // pixels: the finer the device, the rounder the lamp.
    constexpr double kCentre = kLampSize / 2.0;
    constexpr double kRimOuter = 8.5, kBezelOuter = 7.5, kCentreOuter = 5.3;
    // The highlight on the centre, towards the light: at scale 1 the pixel at 6, 6 and its
    // four neighbours.
    constexpr double kHighlightCentre = 6.5, kHighlightRadius = 1.2;
    Canvas canvas(kLampSize, kLampSize, scale);
    QImage& image = canvas.Image();
    const double perPixel = static_cast<double>(image.width()) / kLampSize;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double px = (x + 0.5) / perPixel, py = (y + 0.5) / perPixel;
            const double dx = px - kCentre, dy = py - kCentre;
            const double distance = std::hypot(dx, dy);
            QRgb colour = kPictureBackground;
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
            image.setPixel(x, y, colour);
        }
    }
    return canvas.Finished();
}

}  // namespace quillon
