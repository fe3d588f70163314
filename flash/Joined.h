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

// The last two joined by "and": "COM3, COM4 and COM9".
inline std::string JoinedWithAnd(const std::vector<std::string>& items)
{
    if (items.size() < 2) return Joined(items);
    std::vector<std::string> first(items.begin(), items.end() - 1);
    return Joined(first) + " and " + items.back();
}

}  // namespace quillon
