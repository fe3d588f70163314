// The icon theme's scalable icon (SVG) and its bitmaps come from one drawing: rendered at
// a bitmap's size, the SVG shows the same picture, so the desktop shows one icon at every
// size. So does the Windows program's icon file, which the Windows build takes from the
// sources (it has no Qt to draw it with).
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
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

// The icon file as Windows reads it: the directory's sizes and, for each, its PNG image.
TEST(ToolIcon, TheWindowsIconFileHoldsTheIconsPictureAtEverySizeWindowsShows)
{
    QFile file(QUILLON_SOURCE_DIR "/packaging/windows/quillon-tool.ico");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto word = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto dword = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    ASSERT_GE(bytes.size(), 6);
    ASSERT_EQ(word(0), 0);
    ASSERT_EQ(word(2), 1) << "an icon";
    std::vector<int> sizes;
    for (int i = 0; i < word(4); ++i) {
        const qsizetype entry = 6 + 16 * i;
        ASSERT_LE(entry + 16, bytes.size());
        const int size = static_cast<unsigned char>(bytes[entry]) == 0 ? 256 : static_cast<unsigned char>(bytes[entry]);
        sizes.push_back(size);
        const QImage image = QImage::fromData(bytes.mid(dword(entry + 12), dword(entry + 8)), "PNG");
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_LE(LargestDifference(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), ToolIcon(size)), 1)
            << size
            << " px: the icon file is not drawn by the icon's code; build/packaging/render_icon --ico "
               "packaging/windows/quillon-tool.ico draws it anew";
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace quillon::test
