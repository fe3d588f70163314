#include "window/Pictures.h"

#include <QPainter>
#include <cmath>

#include "window/ShownText.h"
#include "window/WindowFonts.h"

namespace quillon {

namespace {

void HorizontalLine(QImage& image, int y, int left, int right, QRgb colour)
{
    for (int x = left; x <= right; ++x) image.setPixel(x, y, colour);
}

void VerticalLine(QImage& image, int x, int top, int bottom, QRgb colour)
{
    for (int y = top; y <= bottom; ++y) image.setPixel(x, y, colour);
}

// The caption centred on the face by the pixels it covers: across by the whole caption,
// up and down by its capitals, so that a slash reaching below them does not lift them.
void DrawCaption(QImage& image, const QString& caption)
{
    using namespace state_picture;
    const QFont font = PictureCaptionFont(kCaptionHeight);
    const QRect across = InkBounds(font, caption);
    const QRect capitals = InkBounds(font, "E");
    const QRect face(kHighlightLeft, kHighlightTop, kInnerShadowRight - kHighlightLeft + 1,
                     kInnerShadowBottom - kHighlightTop + 1);
    const QPoint origin(face.left() + (face.width() - across.width()) / 2 - across.left(),
                        face.top() + (face.height() - capitals.height()) / 2 - capitals.top());
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(kOutline));
    painter.drawText(origin, caption);
}

}  // namespace

QImage StatePicture(QRgb face, const QString& caption)
{
    using namespace state_picture;
    QImage image(kStatePictureWidth, kStatePictureHeight, QImage::Format_RGB32);
    image.fill(face);
    // The top row and the left column lie outside the button.
    HorizontalLine(image, 0, 0, kStatePictureWidth - 1, kPictureBackground);
    VerticalLine(image, 0, 0, kStatePictureHeight - 1, kPictureBackground);
    // The outline of the button that has the focus; its bottom edge lies below the picture.
    HorizontalLine(image, kOutlineTop, kOutlineLeft, kOutlineRight, kOutline);
    VerticalLine(image, kOutlineLeft, kOutlineTop, kOuterShadowBottom, kOutline);
    VerticalLine(image, kOutlineRight, kOutlineTop, kOuterShadowBottom, kOutline);
    // Raised: lit from the upper left, a two-pixel shadow below and to the right.
    HorizontalLine(image, kHighlightTop, kHighlightLeft, kInnerShadowRight - 1, kHighlight);
    VerticalLine(image, kHighlightLeft, kHighlightTop, kInnerShadowBottom - 1, kHighlight);
    HorizontalLine(image, kInnerShadowBottom, kHighlightLeft, kInnerShadowRight, kInnerShadow);
    VerticalLine(image, kInnerShadowRight, kHighlightTop, kInnerShadowBottom, kInnerShadow);
    HorizontalLine(image, kOuterShadowBottom, kOutlineLeft + 1, kOuterShadowRight, kOuterShadow);
    VerticalLine(image, kOuterShadowRight, kOutlineTop + 1, kOuterShadowBottom, kOuterShadow);
    // The dotted focus frame: every other pixel, counted along the frame.
    for (int x = kFocusLeft; x <= kFocusRight; ++x)
        for (int y : {kFocusTop, kFocusBottom})
            if ((x + y) % 2 == 0) image.setPixel(x, y, kOutline);
    for (int y = kFocusTop + 1; y < kFocusBottom; ++y)
        for (int x : {kFocusLeft, kFocusRight})
            if ((x + y) % 2 == 0) image.setPixel(x, y, kOutline);
    DrawCaption(image, caption);
    return image;
}

QImage RunningPicture()
{
    return StatePicture(kYellowFace, Shown(text::kRunningPicture));
}

QImage DonePicture()
{
    return StatePicture(kLimeFace, Shown(text::kDonePicture));
}

QImage ErrorPicture()
{
    return StatePicture(kRedFace, Shown(text::kErrorPicture));
}

QImage LampPicture(bool lit)
{
    // Each pixel by the distance of its centre from the lamp's centre.
    constexpr double kCentre = kLampSize / 2.0;
    constexpr double kRimOuter = 8.5, kBezelOuter = 7.5, kCentreOuter = 5.3;
    QImage image(kLampSize, kLampSize, QImage::Format_RGB32);
    for (int y = 0; y < kLampSize; ++y) {
        for (int x = 0; x < kLampSize; ++x) {
            const double dx = x + 0.5 - kCentre;
            const double dy = y + 0.5 - kCentre;
            const double distance = std::hypot(dx, dy);
            QRgb colour = kPictureBackground;
            if (distance <= kCentreOuter) {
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
    // The highlight on the centre, towards the light.
    for (const QPoint& spot : {QPoint(6, 5), QPoint(5, 6), QPoint(6, 6), QPoint(7, 6), QPoint(6, 7)})
        image.setPixel(spot, kLampHighlight);
    return image;
}

}  // namespace quillon
