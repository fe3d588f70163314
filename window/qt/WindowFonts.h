#pragma once
// The window's fonts: DejaVu Sans where it is installed, else the platform's sans-serif,
// and the pictures' captions in a face the program brings along, the same on every
// machine; in pixel sizes (window/Layout.h), because the window's layout is fixed in pixels.
#include <QFont>
#include <QRect>
#include <QString>

namespace quillon {

QFont WindowFont();
QFont UpgradeCaptionFont();  // bold
// The program's own bold condensed face (fonts/), narrowed, without smoothing, sized so that
// its capitals are `capitalHeight` pixels high.
QFont PictureCaptionFont(int capitalHeight);

// The pixels that the text covers when drawn without smoothing, relative to the point on
// its baseline where it starts. Font metrics only approximate them.
QRect InkBounds(const QFont& font, const QString& text);

}  // namespace quillon
