#pragma once
// A file's name as the programs hold it (UTF-8, as the command line, the file-name field
// and the file dialog give it) as a path of the system: on Windows the name in UTF-16,
// which opens a file of any name, where a narrow name would go through the ANSI code page.
#include <filesystem>
#include <string>

namespace quillon {

inline std::filesystem::path FilePath(const std::string& utf8Name)
{
    return std::filesystem::path(std::u8string(utf8Name.begin(), utf8Name.end()));
}

// The path's name in UTF-8, as the programs show it.
inline std::string FileNameOf(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace quillon
