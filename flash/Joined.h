#pragma once
// Items named in a sentence, one after another: "/dev/ttyUSB0, /dev/ttyUSB1".
#include <string>
#include <vector>

namespace quillon {

inline std::string Joined(const std::vector<std::string>& items)
{
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
    return joined;
}

}  // namespace quillon
