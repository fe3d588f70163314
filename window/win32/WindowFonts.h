#pragma once
// The window's fonts on GDI, in pixel sizes at the window's scale (window/Layout.h),
// because the window's layout is fixed in pixels: Windows' own sans-serif for the texts,
// a bold one for UPGRADE and the pictures' captions, each the first of a few faces that is
// installed (Windows has the first; under Wine, which has neither, those of the machine);
// and a fixed-width one for the help.
#include <windows.h>

#include <memory>
#include <string_view>

#include "window/PictureDesign.h"

namespace quillon {

// A font that deletes itself.
struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

Font WindowFont(double scale);
// A font whose characters are all as wide, `pixels` high (the characters without the
// line's leading), for a text laid out in columns: Windows' own where installed; under
// Wine, one of the machine's.
Font FixedWidthFont(int pixels);
Font UpgradeCaptionFont(double scale);  // bold
// Bold, narrowed, without smoothing, sized so that its capitals are `capitalHeight` pixels high.
Font PictureCaptionFont(int capitalHeight);

// The pixels that the text covers when drawn in the font without smoothing, relative to
// the point on its baseline where it starts. Font metrics only approximate them.
PixelRect InkBounds(HFONT font, std::wstring_view text);

}  // namespace quillon
