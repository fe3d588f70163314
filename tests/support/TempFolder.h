#pragma once
// A folder of its own for one test or one benchmark run: a fresh name under the system's
// temporary folder, so that tests running side by side (ctest -j, two checkouts on one
// machine) never share a file. Removed with everything in it at the end, unless kept.
#include <filesystem>
#include <string>
#include <string_view>

namespace quillon::test {

class TempFolder {
public:
    // The folder's name starts with `prefix`; random letters make the rest unique.
    explicit TempFolder(std::string_view prefix = "quillon-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` in the folder; nothing is created.
    std::string Path(std::string_view name) const { return (path_ / name).string(); }
    // Writes the file (bytes as given) and returns its path.
    std::string Write(std::string_view name, std::string_view content) const;
    // Leaves the folder in place at the end, for a person to look at what a failed test kept.
    void Keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace quillon::test
