#include "window/qt/Pictures.h"

#include <QPainter>

#include "window/qt/ShownText.h"
#include "window/qt/WindowFonts.h"

namespace quillon {

namespace {

QImage ToImage(const PixelImage& pixels)
{
    QImage image(pixels.Width, pixels.Height, QImage::Format_RGB32);
    for (int y = 0; y < pixels.Height; ++y)
        for (int x = 0; x < pixels.Width; ++x) image.setPixel(x, y, pixels.At(x, y));
    return image;
}

PixelRect ToPixels(const QRect& rect)
{
    return {rect.left(), rect.top(), rect.right(), rect.bottom()};
}

// The finished image knows its scale (painting on it afterwards would be scaled).
QImage Finished(QImage image, qreal scale)
{
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace

QImage StatePicture(Rgb face, const QString& caption, qreal scale)
{
    QImage image = ToImage(StatePictureFrame(face, scale));
    // Drawn in device pixels, with a font whose capitals are as high as the scaled design's.
    const QFont font = PictureCaptionFont(CaptionCapitalHeight(scale));
    const PixelPoint origin =
        CaptionOrigin(CaptionFace(scale), ToPixels(InkBounds(font, caption)), ToPixels(InkBounds(font, "E")));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(kOutline));
    painter.drawText(QPoint(origin.X, origin.Y), caption);
    painter.end();
    return Finished(std::move(image), scale);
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
    return Finished(ToImage(LampPixels(lit, scale)), scale);
}

}  // namespace quillon
