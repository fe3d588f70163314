#pragma once
// The window's pictures, drawn pixel by pixel: the RUNNING, DONE/NEW and ERROR pictures
// of a raised push button with the focus, and the transmit lamp, dark or lit.
//
// Each is drawn for a scale, the device pixels per window pixel (2 on a screen of double
// density): the same design, its lines and dots whole device pixels wide, its caption and
// its lamp drawn at the device's density rather than enlarged. The image carries the scale
// as its device pixel ratio; at 1 it is the design pixel for pixel.
#include <QImage>
#include <QRgb>
#include <QString>

namespace quillon {

inline constexpr int kStatePictureWidth = 114;  // one column wider than its box: the last is never seen
inline constexpr int kStatePictureHeight = 49;
inline constexpr int kLampSize = 17;

inline constexpr QRgb kPictureBackground = qRgb(236, 233, 216);
inline constexpr QRgb kHighlight = qRgb(255, 255, 255);
inline constexpr QRgb kInnerShadow = qRgb(172, 168, 153);
inline constexpr QRgb kOuterShadow = qRgb(113, 111, 100);
inline constexpr QRgb kOutline = qRgb(0, 0, 0);
inline constexpr QRgb kYellowFace = qRgb(255, 255, 0);
inline constexpr QRgb kLimeFace = qRgb(0, 255, 0);
inline constexpr QRgb kRedFace = qRgb(255, 0, 0);
inline constexpr QRgb kBezelLight = qRgb(255, 255, 255);
inline constexpr QRgb kBezelMiddle = qRgb(192, 192, 192);
inline constexpr QRgb kBezelDark = qRgb(128, 128, 128);
inline constexpr QRgb kLampLit = qRgb(0, 255, 0);
inline constexpr QRgb kLampDark = qRgb(0, 0, 0);
inline constexpr QRgb kLampHighlight = qRgb(192, 192, 192);

// Where the parts of a state picture lie, in picture pixels at scale 1.
namespace state_picture {
inline constexpr int kOutlineTop = 1, kOutlineLeft = 1, kOutlineRight = 113;
inline constexpr int kHighlightTop = 2, kHighlightLeft = 2;
inline constexpr int kInnerShadowBottom = 47, kInnerShadowRight = 111;
inline constexpr int kOuterShadowBottom = 48, kOuterShadowRight = 112;
inline constexpr int kFocusLeft = 5, kFocusTop = 5, kFocusRight = 108, kFocusBottom = 44;
inline constexpr int kCaptionHeight = 12;  // of the capitals
}  // namespace state_picture

// A picture of a raised push button with the focus: the face in `face`, the caption in
// black bold capitals. Needs the application's fonts (a QGuiApplication).
QImage StatePicture(QRgb face, const QString& caption, qreal scale = 1);
QImage RunningPicture(qreal scale = 1);
QImage DonePicture(qreal scale = 1);
QImage ErrorPicture(qreal scale = 1);

// The round transmit lamp, lime when lit, black when dark.
QImage LampPicture(bool lit, qreal scale = 1);

}  // namespace quillon
