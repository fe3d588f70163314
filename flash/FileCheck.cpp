#include "flash/FileCheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/FileName.h"

namespace quillon {

namespace {

// How a file of another name comes to be read. On Windows a link needs rights that few
// users have: renaming is the way there.
#ifdef _WIN32
constexpr const char* kUnderAHexName = "rename it";
#else
constexpr const char* kUnderAHexName = "rename it (or link it under a name that ends so)";
#endif

// Why a file that the load could not read cannot be read, as the system says it.
std::string WhyUnreadable(const std::string& file)
{
    std::error_code error;
    if (std::filesystem::is_directory(FilePath(file), error)) return "it is a folder, not a file";
    errno = 0;
    const std::ifstream opened(FilePath(file), std::ios::binary);
    const int code = errno;
    if (!opened && code != 0) return std::string("it cannot be read: ") + std::strerror(code);
    return "it cannot be read";
}

}  // namespace

std::string FileRefusal(const std::string& file, const HexFileLoad& load)
{
    switch (load.Result) {
    case HexFileLoad::Outcome::BadName:
        return file + ": the name must end in \".hex\": if the file holds Intel HEX text, " + kUnderAHexName;
    case HexFileLoad::Outcome::Missing:
        return file + ": " + WhyUnreadable(file);
    case HexFileLoad::Outcome::Invalid:
        return file + ":" + (load.Check.RefusedLine > 0 ? std::to_string(load.Check.RefusedLine) + ":" : "") + " " +
               load.Check.Reason;
    case HexFileLoad::Outcome::Loaded:
        break;
    }
    return {};
}

}  // namespace quillon
