/*
 * Resolves symbolic links through the error_code forms of std::filesystem, so that a missing
 * /dev/serial/by-id gives an empty list instead of an exception.
 */
#include "tools/flash/SystemProbe.h"

#include <filesystem>

namespace quillon {

namespace fs = std::filesystem;

std::string ResolvedPath(const std::string& path)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    // A dangling link comes back unchanged.
    return error ? path : resolved.string();
}

std::vector<ByIdLink> ReadByIdLinks()
{
    std::vector<ByIdLink> links;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error))
        links.push_back({entry.path().string(), ResolvedPath(entry.path().string())});
    return links;
}

}  // namespace quillon
