// How the window looks: the pictures pixel by pixel where their look is fixed, and the
// whole start window against a stored image. QUILLON_UPDATE_GOLDEN=1 stores the image
// anew (after a deliberate change of the look; check it by eye before committing).
#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Main.h"
#include "tests/support/FakePlatform.h"
#include "window/PictureWidget.h"
#include "window/Pictures.h"
#include "window/ToolWindow.h"

namespace quillon::test {
namespace {

const QString kGoldenStart = QUILLON_SOURCE_DIR "/tests/qt/golden/start-window.png";

struct Pixel {
    int x, y;
    QRgb colour;
};

TEST(Pictures, StatePicturesHaveTheirFrameFocusFaceAndCaptionAtTheirPixels)
{
    const struct {
        QImage image;
        QRgb face;
    } pictures[] = {{RunningPicture(), kYellowFace}, {DonePicture(), kLimeFace}, {ErrorPicture(), kRedFace}};
    for (const auto& [image, face] : pictures) {
        SCOPED_TRACE(qRed(face) * 1000 + qGreen(face));
        ASSERT_EQ(image.size(), QSize(114, 49));
        const Pixel pixels[] = {
            {0, 0, kPictureBackground},
            {60, 0, kPictureBackground},
            {0, 30, kPictureBackground},  // top row, left column
            {1, 1, kOutline},
            {60, 1, kOutline},
            {1, 30, kOutline},
            {113, 30, kOutline},  // outline, right edge unseen
            {2, 2, kHighlight},
            {60, 2, kHighlight},
            {2, 30, kHighlight},  // highlight
            {60, 47, kInnerShadow},
            {111, 30, kInnerShadow},  // the two shadows
            {60, 48, kOuterShadow},
            {112, 30, kOuterShadow},
            {112, 48, kOuterShadow},
            {5, 5, kOutline},
            {6, 5, face},
            {7, 5, kOutline},  // dotted focus frame
            {5, 7, kOutline},
            {5, 8, face},
            {108, 44, kOutline},
            {4, 4, face},
            {3, 45, face},
            {20, 10, face},  // face, inside and outside the frame
            {100, 40, face},
            {109, 4, face},
        };
        for (const Pixel& p : pixels) EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;

        // The caption: black only, centred on the face, its capitals 12 pixels high
        // (measured on the first letter: a slash may reach below them).
        int left = 114, right = -1;
        for (int y = 6; y < 44; ++y) {
            for (int x = 6; x < 108; ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (pixel == face) continue;
                EXPECT_EQ(pixel, kOutline) << x << "," << y;
                left = std::min(left, x), right = std::max(right, x);
            }
        }
        int top = 49, bottom = -1;
        for (int y = 6; y < 44; ++y)
            for (int x = left; x < left + 4; ++x)
                if (image.pixel(x, y) == kOutline) top = std::min(top, y), bottom = std::max(bottom, y);
        EXPECT_EQ(bottom - top + 1, 12);
        EXPECT_LE(std::abs((top - 3) - (46 - bottom)), 1) << "vertical centring";
        EXPECT_LE(std::abs((left - 3) - (110 - right)), 1) << "horizontal centring";
    }
}

TEST(Pictures, TheLampIsRoundWithALitOrDarkCentre)
{
    const struct {
        bool lit;
        QRgb centre;
    } lamps[] = {{false, kLampDark}, {true, kLampLit}};
    for (const auto& [lit, centre] : lamps) {
        const QImage image = LampPicture(lit);
        ASSERT_EQ(image.size(), QSize(17, 17));
        const Pixel pixels[] = {
            {0, 0, kPictureBackground},
            {16, 16, kPictureBackground},
            {16, 0, kPictureBackground},  // corners
            {8, 0, kOutline},
            {0, 8, kOutline},
            {16, 8, kOutline},  // rim
            {3, 3, kBezelLight},
            {8, 2, kBezelLight},
            {2, 8, kBezelLight},  // lit side
            {13, 13, kBezelDark},
            {8, 14, kBezelDark},
            {14, 8, kBezelDark},  // shaded side
            {13, 3, kBezelMiddle},
            {3, 13, kBezelMiddle},
            {6, 6, kLampHighlight},
            {9, 9, centre},
            {11, 8, centre},
        };
        for (const Pixel& p : pixels)
            EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << (lit ? "lit " : "dark ") << p.x << "," << p.y;
    }
}

TEST(Pictures, APictureWidgetShowsItsImageUnscaledFromTheTopLeftOfItsBox)
{
    const QImage picture = DonePicture();
    PictureWidget widget(picture, nullptr);
    widget.resize(113, 49);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(113, 49));
    EXPECT_EQ(shown, picture.copy(0, 0, 113, 49));
}

// The share of pixels in which some channel differs by more than a font's smoothing does.
double DifferingShare(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 ||
                std::abs(qBlue(p) - qBlue(q)) > 48)
                ++differing;
        }
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

TEST(WindowLook, TheStartWindowLooksAsStored)
{
    FakePlatform platform;
    TForm1 form(platform);
    ToolWindow window(form);
    window.show();
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIsSet("QUILLON_UPDATE_GOLDEN")) {
        ASSERT_TRUE(shown.save(kGoldenStart));
        GTEST_SKIP() << "stored " << kGoldenStart.toStdString();
    }
    const QImage golden = QImage(kGoldenStart).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull()) << kGoldenStart.toStdString();
    ASSERT_EQ(shown.size(), golden.size());
    const double share = DifferingShare(shown, golden);
    if (share > 0.002) {
        // Kept after the test, in a folder of its own, for a person to look at.
        std::string folder = (std::filesystem::temp_directory_path() / "quillon-start-window-XXXXXX").string();
        const std::string saved = mkdtemp(folder.data()) ? folder + "/shown.png" : "";
        if (!saved.empty()) shown.save(QString::fromStdString(saved));
        FAIL() << share * 100 << " % of the pixels differ; the window as shown: " << saved;
    }
}

}  // namespace
}  // namespace quillon::test
