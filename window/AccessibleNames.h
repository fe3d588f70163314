#pragma once
// The names the window gives screen readers for elements that show no text of their own
// (or whose text says too little), the same on every toolkit.
#include <string_view>

namespace quillon::accessible_name {

inline constexpr std::string_view kLampSending = "Lamp: sending";
inline constexpr std::string_view kLampWaiting = "Lamp: waiting";
inline constexpr std::string_view kFileNameField = "HEX file";
inline constexpr std::string_view kProgress = "Program";
inline constexpr std::string_view kRunningSquare = "Yellow";
inline constexpr std::string_view kErrorSquare = "Red";
inline constexpr std::string_view kFinishedSquare = "Green";

}  // namespace quillon::accessible_name
