#pragma once
// The window's pictures on GDI: the design's pixels (window/PictureDesign.h) and, on the
// state pictures, the caption in black bold capitals drawn by GDI, centred as the design
// says; and the bitmaps the window shows them with.
#include <windows.h>

#include <string_view>

#include "window/PictureDesign.h"

namespace quillon {

PixelImage StatePicturePixels(Rgb face, std::string_view caption, double scale);
PixelImage RunningPixels(double scale);
PixelImage DonePixels(double scale);
PixelImage ErrorPixels(double scale);

// A bitmap of the image's top-left `width` x `height` pixels: what a box of that size
// shows of a picture drawn unscaled from its top-left corner. The caller deletes it.
HBITMAP NewBitmap(const PixelImage& image, int width, int height);

}  // namespace quillon
