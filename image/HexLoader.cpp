// Reading a HEX file as the loader does: the name test, the whole file, the load check.
#include "image/HexLoader.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "image/PageGeometry.h"
#include "platform/FileName.h"

namespace quillon {

namespace {

constexpr std::string_view kHexSuffix = ".hex";

// The device takes at most 1 MiB of data; written as HEX text, even in records of one
// byte each, that is far less than this. A larger file is refused from its size alone,
// before it is read into memory.
constexpr std::uintmax_t kLargestHexFile = std::uintmax_t{64} << 20;

// The pieces a file is read in when its text is not kept: small beside the image, large
// enough that reading costs a few system calls.
constexpr std::size_t kBlockSize = std::size_t{64} << 10;

// Opens the file and tells its size; false when it cannot be opened. Whatever the file
// holds later, no more than this size is read of it.
bool OpenFile(const std::string& name, std::ifstream& file, std::uint64_t& size)
{
    file.open(FilePath(name), std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (end < 0) return false;
    file.seekg(0, std::ios::beg);
    size = static_cast<std::uint64_t>(end);
    return true;
}

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes)
{
    std::ifstream file;
    std::uint64_t size = 0;
    if (!OpenFile(name, file, size)) return false;
    bytes.resize(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (file.bad()) return false;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return true;
}

// Reads the file in blocks, each checked as it comes, keeping the pages; false when it
// cannot be opened or read. Read to its end, as the whole file would be.
bool ReadFilePages(const std::string& name, HexFileLoad& load)
{
    std::ifstream file;
    std::uint64_t size = 0;
    if (!OpenFile(name, file, size)) return false;
    // A page holds 256 data bytes, 512 characters of text at least: room for every page
    // the file can make, and none to spare for the largest image.
    load.Pages.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(size / (2 * kPageDataSize) + 1, kDeviceMemorySize / kPageDataSize)));
    ImageReader reader(&load.Pages);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlockSize)));
    for (std::uint64_t left = size; left > 0;) {
        file.read(reinterpret_cast<char*>(block.data()),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size())));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (file.bad()) return false;
        if (got == 0) break;  // the file is shorter now than when it was opened
        reader.Read(block.data(), block.data() + got);
        left -= got;
    }
    load.Check = reader.Finish();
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

HexFileLoad LoadHexFile(const std::string& name, HexFileKeeps keep)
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
    const bool read = keep == HexFileKeeps::Text ? ReadWholeFile(name, load.Bytes) : ReadFilePages(name, load);
    if (!read) {
        load.Result = HexFileLoad::Outcome::Missing;
        load.Bytes.clear();
        load.Pages = {};
        load.Check = {};
        return load;
    }
    if (keep == HexFileKeeps::Text) load.Check = CheckImage(load.Bytes.data(), load.Bytes.data() + load.Bytes.size());
    load.Result = load.Check.Accepted ? HexFileLoad::Outcome::Loaded : HexFileLoad::Outcome::Invalid;
    // A refused image's pages are no image's.
    if (!load.Check.Accepted) load.Pages = {};
    return load;
}

}  // namespace quillon
