#pragma once
// Between Qt string lists and the plain strings the logic and the front ends take: the
// program's arguments, read before any Qt application object exists, and Qt's parsed
// values and positional arguments, in UTF-8.
#include <QStringList>
#include <string>
#include <vector>

namespace quillon {

// argv as main() has it, in the locale's encoding as the shell passed it.
inline QStringList ArgumentList(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

inline std::vector<std::string> ToStrings(const QStringList& list)
{
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& item : list) strings.push_back(item.toStdString());
    return strings;
}

}  // namespace quillon
