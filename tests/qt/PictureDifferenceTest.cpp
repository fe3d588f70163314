// The words a failed comparison of pictures prints: the sizes when they differ, else how
// many pixels differ and the first of them, row by row, with both colours.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "tests/qt/PictureDifference.h"

namespace quillon::test {
namespace {

TEST(PictureDifference, NamesTheSizesOrTheCountAndTheFirstDifferingPixelWithBothColours)
{
    QImage stored(4, 3, QImage::Format_RGB32);
    stored.fill(qRgb(0xec, 0xe9, 0xd8));
    QImage twoDiffer = stored;
    twoDiffer.setPixel(3, 0, qRgb(0, 0, 0));
    twoDiffer.setPixel(1, 2, qRgb(0xff, 0, 0));  // before the other one column by column
    QImage wider(5, 3, QImage::Format_RGB32);
    wider.fill(qRgb(0xec, 0xe9, 0xd8));
    const struct {
        const char* what;
        QImage drawn;
        std::string words;
    } cases[] = {
        {"the same", stored, ""},
        {"two pixels", twoDiffer, "2 of 12 pixels differ, the first at 3, 0: drawn #000000, stored #ece9d8"},
        {"the size", wider, "drawn 5 x 3 pixels, stored 4 x 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureDifference(c.drawn, stored), c.words) << c.what;
}

}  // namespace
}  // namespace quillon::test
