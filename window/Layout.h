#pragma once
// Where everything of the window lies, in window pixels (a pixel of a screen of 96 dots
// per inch; a screen of higher density scales them all alike), and what the colour legend
// holds: one layout for the window on every toolkit.
#include <array>
#include <string_view>

#include "platform/Texts.h"
#include "window/AccessibleNames.h"
#include "window/PictureDesign.h"

namespace quillon::layout {

struct Box {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};
struct Place {
    int Left = 0, Top = 0;
};

// The window: its client area, and the top-left corner of its frame on the screen.
inline constexpr int kClientWidth = 304;
inline constexpr int kClientHeight = 184;
inline constexpr Place kWindowPlace{201, 139};

// UPGRADE and the three pictures that take its place, on top of each other.
inline constexpr Box kStateBox{80, 24, 113, 49};
inline constexpr Place kBootSoftwareCaption{8, 80};
inline constexpr Place kVersion{80, 80};
inline constexpr Place kProgramCaption{8, 96};
inline constexpr Box kProgress{80, 96, 113, 17};
inline constexpr int kProgressRange = 1000;
inline constexpr Box kLegend{200, 16, 97, 89};
inline constexpr Box kFileName{8, 121, 233, 21};
inline constexpr Box kBrowse{245, 119, 51, 25};
inline constexpr Box kStatusLine{8, 152, 265, 27};
inline constexpr Box kLamp{282, 157, 17, 17};

// The legend inside its group box: a row per picture, a coloured square and its caption,
// relative to the group box.
inline constexpr int kLegendSquareLeft = 13;
inline constexpr int kLegendSquareWidth = 12;
inline constexpr int kLegendSquareHeight = 13;
inline constexpr int kLegendCaptionLeft = 33;
struct LegendRow {
    int Top;
    Rgb Colour;
    const char* SquareName;             // the square's element name
    std::string_view SquareAccessible;  // for screen readers, which cannot see the square
    const char* CaptionName;
    std::string_view Caption;
};
inline constexpr std::array<LegendRow, 3> kLegendRows{{
    {24, kYellowFace, "RunningSquare", accessible_name::kRunningSquare, "Label13", text::kLegendRunning},
    {40, kRedFace, "ErrorSquare", accessible_name::kErrorSquare, "Label12", text::kLegendError},
    {56, kLimeFace, "FinishedSquare", accessible_name::kFinishedSquare, "Label14", text::kLegendFinished},
}};

// The window's fonts, in pixels at 96 dots per inch: 8 and 12 point.
inline constexpr int kWindowFontPixels = 11;
inline constexpr int kCaptionFontPixels = 16;

// A length in window pixels on a screen of `scale` device pixels per window pixel.
inline int Scaled(int pixels, double scale)
{
    const double scaled = pixels * scale;
    return static_cast<int>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

}  // namespace quillon::layout
