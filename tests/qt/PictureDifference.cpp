/*
 * Compares two pictures pixel by pixel and sums the result up in one line of text, empty when they
 * are equal.
 */
#include "tests/qt/PictureDifference.h"

#include <QString>

namespace quillon::test {

namespace {

std::string Colour(QRgb pixel)
{
    // The mask drops alpha: 0xFF00A0FF gives #00a0ff. The comparison itself includes alpha.
    return QString::asprintf("#%06x", pixel & 0xFFFFFFu).toStdString();
}

std::string Size(const QImage& image)
{
    return std::to_string(image.width()) + " x " + std::to_string(image.height());
}

}  // namespace

std::string PictureDifference(const QImage& drawn, const QImage& stored)
{
    // Equal sizes keep every x, y below inside both pictures.
    if (drawn.size() != stored.size()) return "drawn " + Size(drawn) + " pixels, stored " + Size(stored);
    long differing = 0;
    std::string first;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb mine = drawn.pixel(x, y), theirs = stored.pixel(x, y);
            if (mine == theirs) continue;
            // True only for the first difference in row order; later ones are just counted.
            if (differing++ == 0)
                first = std::to_string(x) + ", " + std::to_string(y) + ": drawn " + Colour(mine) + ", stored " +
                        Colour(theirs);
        }
    }
    if (differing == 0) return "";
    // Widened to long before multiplying: 640 x 480 gives 307200.
    return std::to_string(differing) + " of " + std::to_string(long{drawn.width()} * drawn.height()) +
           " pixels differ, the first at " + first;
}

}  // namespace quillon::test
