#include "tests/support/TempFolder.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <system_error>

namespace quillon::test {

TempFolder::TempFolder(std::string_view prefix)
{
    // A name no other folder has, made by creating it: creation fails when another test
    // (or another checkout) got there first, and the next name is tried. Plain C++, so
    // that the same helper serves the Linux and the Windows builds.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::mt19937_64 random((std::uint64_t{entropy()} << 32) ^ entropy() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + "-";
        for (int i = 0; i < 10; ++i) name += kLetters[letter(random)];
        std::error_code error;
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = base / name;
            // Its owner's alone, as mkdtemp makes a folder.
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
            return;
        }
        if (error) throw std::system_error(error, "create " + (base / name).string());
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "no free folder name under " + base.string());
}

TempFolder::~TempFolder()
{
    if (kept_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(std::string_view name, std::string_view content) const
{
    const std::string path = Path(name);
    std::ofstream file(path, std::ios::binary);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    if (!file) throw std::system_error(errno, std::generic_category(), "write " + path);
    return path;
}

}  // namespace quillon::test
