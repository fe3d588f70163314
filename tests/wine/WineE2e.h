#pragma once
// What the Windows build's end-to-end tests share: where the Windows programs and their
// Wine prefix are (the Windows build's tests say so in QUILLON_WINDOWS_BIN and
// QUILLON_WINE_PREFIX; a test skips without them), the Linux programs beside this test,
// a HEX image of its own, and reading what the programs wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WineHarness.h"

namespace quillon::test {

inline const std::string kLinuxBin = QUILLON_BIN_DIR;
inline constexpr int kWineRunLimitMs = 120000;

inline std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class WineE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        wine.Script = QUILLON_SOURCE_DIR "/scripts/wine-run";
        wine.Prefix = Environment("QUILLON_WINE_PREFIX");
        windowsBin = Environment("QUILLON_WINDOWS_BIN");
        if (wine.Prefix.empty() || windowsBin.empty())
            GTEST_SKIP() << "run from the Windows build's tests: QUILLON_WINDOWS_BIN and QUILLON_WINE_PREFIX";
        const auto made = RunProcess(kLinuxBin + "/quillon-hexgen", {"--bytes", "8000", "--seed", "7"}, 10000);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
    }

    // The pages the dry run shows for a HEX file, one text a line.
    std::vector<std::string> PagesOf(const std::string& hexFile) const
    {
        const auto dry = RunProcess(kLinuxBin + "/quillon-flash", {"--dry-run", hexFile}, kWineRunLimitMs);
        EXPECT_EQ(dry.ExitStatus, 0) << dry.Err;
        return Lines(dry.Out);
    }

    WineSetup wine;
    std::string windowsBin;
    TempFolder folder{"quillon-windows-e2e"};
    std::string image;
};

}  // namespace quillon::test
