// The icon theme's scalable icon (SVG) and its bitmaps come from one drawing: rendered at
// a bitmap's size, the SVG shows the same picture, so the desktop shows one icon at every
// size.
#include <gtest/gtest.h>

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>

#include "packaging/ToolIconSvg.h"
#include "window/qt/ToolIcon.h"

namespace quillon::test {
namespace {

// The largest difference of any channel, alpha included, between two images of one size
// (a few steps allow for rounding; a shape out of place differs by far more).
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST(ToolIcon, TheScalableIconShowsTheBitmapsPictureAtTheirSizes)
{
    QSvgRenderer svg(ToolIconSvg());
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, kToolIconGrid, kToolIconGrid));
    for (int size : {48, 128}) {
        QImage rendered(size, size, QImage::Format_ARGB32_Premultiplied);
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        svg.render(&painter);
        painter.end();
        const QImage bitmap = ToolIcon(size);
        EXPECT_LE(LargestDifference(rendered, bitmap), 16) << size << " px";
    }
}

}  // namespace
}  // namespace quillon::test
