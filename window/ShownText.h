#pragma once
// The system's texts (platform/Texts.h) as Qt shows them, and the names the window gives
// screen readers for elements that show no text of their own.
#include <QString>
#include <string_view>

#include "platform/Texts.h"

namespace quillon {

inline QString Shown(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace accessible_name {
inline constexpr std::string_view kLampSending = "Lamp: sending";
inline constexpr std::string_view kLampWaiting = "Lamp: waiting";
inline constexpr std::string_view kFileNameField = "HEX file";
inline constexpr std::string_view kProgress = "Program";
inline constexpr std::string_view kRunningSquare = "Yellow";
inline constexpr std::string_view kErrorSquare = "Red";
inline constexpr std::string_view kFinishedSquare = "Green";
}  // namespace accessible_name

}  // namespace quillon
