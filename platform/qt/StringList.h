#pragma once
// A Qt string list (command-line values, positional arguments) as the plain strings the
// logic and the front ends take, in UTF-8.
#include <QStringList>
#include <string>
#include <vector>

namespace quillon {

inline std::vector<std::string> ToStrings(const QStringList& list)
{
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& item : list) strings.push_back(item.toStdString());
    return strings;
}

}  // namespace quillon
