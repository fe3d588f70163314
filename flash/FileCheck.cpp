#include "flash/FileCheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/FileName.h"

namespace quillon {

namespace {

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
    case HexFileLoad::Outcome::BadName: {
        // The name's last four characters, when they are ".hex" in other letters.
        const std::string ending = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
        std::string lower = ending;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == ".hex")
            return file + ": the name must end in \".hex\" in lower case, not \"" + ending +
                   "\": rename the file (or link it under a name that ends so)";
        return file + ": the name must end in \".hex\"";
    }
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
