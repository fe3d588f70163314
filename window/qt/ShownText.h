#pragma once
// The system's texts (platform/Texts.h) and the window's names for screen readers
// (window/AccessibleNames.h) as Qt shows them.
#include <QString>
#include <string_view>

#include "platform/Texts.h"
#include "window/AccessibleNames.h"

namespace quillon {

inline QString Shown(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quillon
