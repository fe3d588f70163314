// The window's layout scaled to a screen's density, as the Win32 window places every
// control and font by it: lengths are rounded to the nearest device pixel, never cut
// down, so that a control is as large as the layout says at every density.
#include <gtest/gtest.h>

#include "window/Layout.h"

namespace quillon::test {
namespace {

TEST(Layout, ALengthIsScaledToTheNearestDevicePixel)
{
    const struct {
        int pixels;
        double scale;
        int scaled;
    } cases[] = {
        // The densities Windows offers: 96, 120, 144, 168 and 192 dots per inch.
        {304, 1.0, 304},
        {17, 1.25, 21},    // 21.25
        {11, 1.25, 14},    // 13.75
        {17, 1.5, 26},     // 25.5: a half goes up
        {113, 1.5, 170},   // 169.5
        {113, 1.75, 198},  // 197.75
        {49, 1.75, 86},    // 85.75
        {27, 2.0, 54},
        {0, 1.75, 0},
        // Any density, and a length below zero, which rounds away from zero alike.
        {1, 0.5, 1},
        {3, 1.1, 3},    // 3.3
        {-3, 1.5, -5},  // -4.5
        {-17, 1.25, -21},
    };
    for (const auto& c : cases) EXPECT_EQ(layout::Scaled(c.pixels, c.scale), c.scaled) << c.pixels << " at " << c.scale;
}

}  // namespace
}  // namespace quillon::test
