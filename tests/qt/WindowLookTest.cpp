// How the window looks: the pictures pixel by pixel where their look is fixed, and the
// whole start window against a stored image. QUILLON_UPDATE_GOLDEN=1 stores the image
// anew (after a deliberate change of the look; check it by eye before committing).
#include <gtest/gtest.h>

#include <QImage>
#include <QRawFont>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/TForm1.h"
#include "tests/qt/PictureDifference.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"
#include "window/qt/Pictures.h"
#include "window/qt/ToolWindow.h"
#include "window/qt/WindowFonts.h"

namespace quillon::test {
namespace {

const QString kGoldenStart = QUILLON_SOURCE_DIR "/tests/qt/golden/start-window.png";
const std::string kGoldenPictures = QUILLON_SOURCE_DIR "/tests/golden/pictures/";

struct Pixel {
    int x, y;
    QRgb colour;
};

// The device pixel at the centre of picture pixel x, y: the picture's design is the same at
// every scale, its pixels whole device pixels.
QRgb At(const QImage& image, QSize design, int x, int y)
{
    return image.pixel(static_cast<int>((x + 0.5) * image.width() / design.width()),
                       static_cast<int>((y + 0.5) * image.height() / design.height()));
}

// Drawn at a density finer than the design's pixels: some aligned block of scale x scale
// device pixels holds two colours. A picture drawn at scale 1 and enlarged has none.
bool FinerThanItsDesign(const QImage& image, int scale, QRect devicePart)
{
    for (int y = devicePart.top() / scale * scale; y + scale <= devicePart.bottom() + 1; y += scale)
        for (int x = devicePart.left() / scale * scale; x + scale <= devicePart.right() + 1; x += scale)
            for (int i = 0; i < scale * scale; ++i)
                if (image.pixel(x + i % scale, y + i / scale) != image.pixel(x, y)) return true;
    return false;
}

constexpr qreal kScales[] = {1, 1.5, 2};

TEST(Pictures, StatePicturesHaveTheirFrameFocusFaceAndCaptionAtTheirPixelsAtEveryScale)
{
    const QSize design(114, 49);
    for (qreal scale : kScales) {
        const struct {
            QImage image;
            QRgb face;
        } pictures[] = {
            {RunningPicture(scale), kYellowFace}, {DonePicture(scale), kLimeFace}, {ErrorPicture(scale), kRedFace}};
        for (const auto& [image, face] : pictures) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", face " << qRed(face) << "," << qGreen(face));
            auto edge = [&](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };
            ASSERT_EQ(image.size(), QSize(edge(114), edge(49)));
            EXPECT_EQ(image.devicePixelRatio(), scale);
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
            for (const Pixel& p : pixels) EXPECT_EQ(At(image, design, p.x, p.y), p.colour) << p.x << "," << p.y;

            // The caption: black only, centred on the face, its capitals 12 picture pixels
            // high (measured on the first letter: a slash may reach below them).
            const QRect inside(QPoint(edge(6), edge(6)), QPoint(edge(108) - 1, edge(44) - 1));
            int left = image.width(), right = -1;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    if (pixel == face) continue;
                    EXPECT_EQ(pixel, kOutline) << x << "," << y;
                    left = std::min(left, x), right = std::max(right, x);
                }
            }
            int top = image.height(), bottom = -1;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = left; x < left + edge(4); ++x)
                    if (image.pixel(x, y) == kOutline) top = std::min(top, y), bottom = std::max(bottom, y);
            EXPECT_EQ(bottom - top + 1, edge(12));
            EXPECT_LE(std::abs(top + bottom - (edge(3) + edge(47) - 1)), 1) << "vertical centring";
            EXPECT_LE(std::abs(left + right - (edge(3) + edge(111) - 1)), 1) << "horizontal centring";
            if (scale == 2) {
                EXPECT_TRUE(FinerThanItsDesign(image, 2, QRect(QPoint(left, top), QPoint(right, bottom))))
                    << "the caption is an enlarged picture";
            }
        }
    }
}

TEST(Pictures, TheLampIsRoundWithALitOrDarkCentreAtEveryScale)
{
    const QSize design(17, 17);
    for (qreal scale : kScales) {
        const struct {
            bool lit;
            QRgb centre;
        } lamps[] = {{false, kLampDark}, {true, kLampLit}};
        for (const auto& [lit, centre] : lamps) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (lit ? ", lit" : ", dark"));
            const QImage image = LampPicture(lit, scale);
            const int side = static_cast<int>(std::lround(17 * scale));
            ASSERT_EQ(image.size(), QSize(side, side));
            EXPECT_EQ(image.devicePixelRatio(), scale);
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
            for (const Pixel& p : pixels) EXPECT_EQ(At(image, design, p.x, p.y), p.colour) << p.x << "," << p.y;
            if (scale == 1) {
                // The highlight: the pixel at 6, 6 and its four neighbours.
                for (const QPoint& spot : {QPoint(5, 6), QPoint(7, 6), QPoint(6, 5), QPoint(6, 7)})
                    EXPECT_EQ(image.pixel(spot), kLampHighlight) << spot.x() << "," << spot.y();
                for (const QPoint& corner : {QPoint(5, 5), QPoint(7, 7)}) EXPECT_EQ(image.pixel(corner), centre);
            }
            if (scale == 2) {
                EXPECT_TRUE(FinerThanItsDesign(image, 2, image.rect())) << "the lamp is an enlarged picture";
            }
        }
    }
}

// The captions are drawn in the face that the program brings along, whatever fonts the
// machine has (a test run without any: qt.nofonts.): no font of the machine's stands in
// for it, not even one by the same glyphs' original name.
TEST(Pictures, TheCaptionsAreInTheProgramsOwnFace)
{
    for (int capitalHeight : {12, 18, 24}) {
        const QRawFont face = QRawFont::fromFont(PictureCaptionFont(capitalHeight));
        EXPECT_EQ(face.familyName().toStdString(), "Quillon Caption") << capitalHeight;
        EXPECT_EQ(face.styleName().toStdString(), "Bold") << capitalHeight;
    }
}

// The pictures as stored, which the Windows window's pictures are held against too: the
// same design, the caption in another font. A picture that differs is named with its first
// differing pixel, and kept beside a copy of the stored one in a folder of the test's own.
TEST(Pictures, ThePicturesLookAsStoredAtEveryScale)
{
    const struct {
        const char* name;
        QImage (*draw)(qreal scale);
    } pictures[] = {
        {"running", RunningPicture},
        {"done", DonePicture},
        {"error", ErrorPicture},
        {"lamp-lit", [](qreal scale) { return LampPicture(true, scale); }},
        {"lamp-dark", [](qreal scale) { return LampPicture(false, scale); }},
    };
    TempFolder kept("quillon-pictures");
    for (const auto& [name, draw] : pictures) {
        for (qreal scale : kScales) {
            const std::string picture = name + std::string("-") + std::to_string(static_cast<int>(scale * 100));
            const QString file = QString::fromStdString(kGoldenPictures + picture + ".bmp");
            QImage drawn = draw(scale).convertToFormat(QImage::Format_RGB32);
            drawn.setDevicePixelRatio(1);
            if (qEnvironmentVariableIsSet("QUILLON_UPDATE_GOLDEN")) {
                ASSERT_TRUE(drawn.save(file));
                continue;
            }
            const QImage stored = QImage(file).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(stored.isNull()) << file.toStdString();
            const std::string difference = PictureDifference(drawn, stored);
            if (difference.empty()) continue;
            kept.Keep();
            const std::string drawnFile = kept.Path(picture + ".drawn.bmp");
            drawn.save(QString::fromStdString(drawnFile));
            stored.save(QString::fromStdString(kept.Path(picture + ".stored.bmp")));
            ADD_FAILURE() << picture << ": " << difference << "; drawn: " << drawnFile
                          << ", beside a copy of the stored tests/golden/pictures/" << picture
                          << ".bmp (QUILLON_UPDATE_GOLDEN=1 stores the pictures anew; look at them first)";
        }
    }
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
        TempFolder kept("quillon-start-window");
        kept.Keep();
        const std::string saved = kept.Path("shown.png");
        shown.save(QString::fromStdString(saved));
        FAIL() << share * 100 << " % of the pixels differ; the window as shown: " << saved;
    }
}

// Runs at every scale the Qt tests run at (also with QT_SCALE_FACTOR=2: qt.scale2.): the
// layout stays in window pixels, and the pictures are drawn for the screen's density, not
// enlarged from scale 1.
TEST(WindowAtScale, ThePicturesAreDrawnAtTheScreensDensityInTheirPlaces)
{
    FakePlatform platform;
    TForm1 form(platform);
    ToolWindow window(form);
    window.show();
    form.Button4.Hide();
    form.Red.Show();
    const qreal scale = window.devicePixelRatioF();
    EXPECT_EQ(scale, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0);
    EXPECT_EQ(window.size(), QSize(304, 184));

    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(304, 184) * scale);
    const struct {
        QRect box;  // in window pixels
        QImage picture;
    } pictures[] = {{{80, 24, 113, 49}, ErrorPicture(scale)}, {{282, 157, 17, 17}, LampPicture(false, scale)}};
    for (const auto& [box, picture] : pictures) {
        SCOPED_TRACE(box.x());
        // Drawn unscaled from the top-left corner of the box; what lies beyond it is cut.
        const QRect device(box.topLeft() * scale, box.size() * scale);
        EXPECT_EQ(PictureDifference(
                      shown.copy(device),
                      picture.convertToFormat(QImage::Format_RGB32).copy(0, 0, device.width(), device.height())),
                  "");
    }
}

}  // namespace
}  // namespace quillon::test
