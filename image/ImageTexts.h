#pragma once
// The texts of the load check that a user sees. The page model holds them itself: it stands
// below the window, whose texts are in platform/Texts.h.
#include <string_view>

namespace quillon::text {

// Starts the text of an image that the load check refused: "Invalid HEX file: line 7: ...".
inline constexpr std::string_view kInvalidHexFile = "Invalid HEX file: ";

}  // namespace quillon::text
