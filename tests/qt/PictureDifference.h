#pragma once
// How a drawn picture differs from the one it is held against, in words a person can act
// on (a failed QImage comparison prints only the two objects' bytes).
#include <QImage>
#include <string>

namespace quillon::test {

// Empty when the two have the same size and the same colour in every pixel; else both
// sizes, or how many pixels differ and the first of them, row by row, with both colours.
std::string PictureDifference(const QImage& drawn, const QImage& stored);

}  // namespace quillon::test
