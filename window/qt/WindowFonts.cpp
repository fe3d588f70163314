#include "window/qt/WindowFonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "window/Layout.h"

namespace quillon {

namespace {

QFont SansSerif(int pixels)
{
    QFont font = QFontDatabase::families().contains("DejaVu Sans")
                     ? QFont("DejaVu Sans")
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    return font;
}

// The pictures' captions are drawn in a face that the program brings along
// (window/qt/fonts/) under a name of its own, so that they look the same on every
// machine: a font of the machine's with the same name would be preferred to it.
constexpr char kCaptionFamily[] = "Quillon Caption";

QFont CaptionTypeface()
{
    // Added to the application's fonts at first use; they keep it from then on.
    if (!QFontDatabase::hasFamily(kCaptionFamily)) QFontDatabase::addApplicationFont(":/fonts/QuillonCaption-Bold.ttf");
    return QFont(kCaptionFamily);
}

}  // namespace

QFont WindowFont()
{
    return SansSerif(layout::kWindowFontPixels);
}

QFont UpgradeCaptionFont()
{
    QFont font = SansSerif(layout::kCaptionFontPixels);
    font.setBold(true);
    return font;
}

QFont PictureCaptionFont(int capitalHeight)
{
    QFont font = CaptionTypeface();
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    // Unhinted glyphs keep even gaps between the capitals without smoothing; narrowed a
    // little more than the condensed face is, DONE/NEW fits inside the focus frame with room.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStretch(85);
    // The smallest size whose capitals reach the height; fonts differ in their proportions.
    for (int pixels = capitalHeight; pixels <= 3 * capitalHeight; ++pixels) {
        font.setPixelSize(pixels);
        if (InkBounds(font, "E").height() >= capitalHeight) break;
    }
    return font;
}

QRect InkBounds(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const QPoint origin(metrics.height(), 2 * metrics.height());
    QImage scratch(metrics.horizontalAdvance(text) + 2 * origin.x(), 3 * metrics.height(), QImage::Format_RGB32);
    scratch.fill(Qt::white);
    QPainter painter(&scratch);
    QFont unsmoothed = font;
    unsmoothed.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(unsmoothed);
    painter.setPen(Qt::black);
    painter.drawText(origin, text);
    painter.end();
    QRect inked;
    for (int y = 0; y < scratch.height(); ++y)
        for (int x = 0; x < scratch.width(); ++x)
            if (scratch.pixel(x, y) != qRgb(255, 255, 255)) inked |= QRect(x, y, 1, 1);
    return inked.translated(-origin);
}

}  // namespace quillon
