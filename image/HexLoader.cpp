// Reading a HEX file as the loader does: the name test, the whole file, the load check.
#include "image/HexLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/FileName.h"

namespace quillon {

namespace {

constexpr std::string_view kHexSuffix = ".hex";

// The device takes at most 1 MiB of data; written as HEX text, even in records of one
// byte each, that is far less than this. A larger file is refused from its size alone,
// before it is read into memory.
constexpr std::uintmax_t kLargestHexFile = std::uintmax_t{64} << 20;

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes)
{
    std::ifstream file(FilePath(name), std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) return false;
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (file.bad()) return false;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return true;
}

}  // namespace

bool HexFileNameAccepted(const std::string& name)
{
    if (name.size() < kHexSuffix.size()) return false;
    const std::string_view ending = std::string_view(name).substr(name.size() - kHexSuffix.size());
    // Letters compared without their case, in ASCII only: no locale decides.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(ending.begin(), ending.end(), kHexSuffix.begin(),
                      [&](char given, char wanted) { return lower(given) == wanted; });
}

HexFileLoad LoadHexFile(const std::string& name)
{
    HexFileLoad load;
    if (!HexFileNameAccepted(name)) {
        load.Result = HexFileLoad::Outcome::BadName;
        return load;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(FilePath(name), error)) {
        load.Result = HexFileLoad::Outcome::Missing;
        return load;
    }
    const std::uintmax_t size = std::filesystem::file_size(FilePath(name), error);
    if (!error && size > kLargestHexFile) {
        load.Result = HexFileLoad::Outcome::Invalid;
        load.Check = RefusedImage(0, "the file holds " + std::to_string(size >> 20) +
                                         " MiB, more than the 64 MiB of HEX text that any image the device can take "
                                         "needs");
        return load;
    }
    if (!ReadWholeFile(name, load.Bytes)) {
        load.Result = HexFileLoad::Outcome::Missing;
        load.Bytes.clear();
        return load;
    }
    load.Check = CheckImage(load.Bytes.data(), load.Bytes.data() + load.Bytes.size());
    load.Result = load.Check.Accepted ? HexFileLoad::Outcome::Loaded : HexFileLoad::Outcome::Invalid;
    return load;
}

}  // namespace quillon
