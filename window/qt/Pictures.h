#pragma once
// The window's pictures as Qt images: the design's pixels (window/PictureDesign.h) and,
// on the state pictures, the caption in black bold capitals drawn with Qt's fonts. Each
// image carries its scale as its device pixel ratio; at 1 it is the design pixel for pixel.
#include <QImage>
#include <QString>

#include "window/PictureDesign.h"

namespace quillon {

// A picture of a raised push button with the focus: the face in `face`, the caption in
// black bold capitals. Needs the application's fonts (a QGuiApplication).
QImage StatePicture(Rgb face, const QString& caption, qreal scale = 1);
QImage RunningPicture(qreal scale = 1);
QImage DonePicture(qreal scale = 1);
QImage ErrorPicture(qreal scale = 1);

// The round transmit lamp, lime when lit, black when dark.
QImage LampPicture(bool lit, qreal scale = 1);

}  // namespace quillon
