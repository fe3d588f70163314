// The Windows build's programs under Wine against the simulated device, from the Linux
// side: the device's pseudo-terminal is mapped to a COM port of the build's Wine prefix,
// and the program runs under scripts/wine-run. The logic on the Win32 platform does
// whole upgrades (win32_upgrade, until the command line runs on Windows): the device gets
// exactly the pages the dry run shows, on a modelled line, and a device that goes away
// ends the run in ERROR with the port's failure.
//
// Built with the Linux build; run from the Windows build's tests (ctest --test-dir
// build-windows), which say where its programs and its prefix are (QUILLON_WINDOWS_BIN,
// QUILLON_WINE_PREFIX).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WineHarness.h"

namespace quillon::test {
namespace {

const std::string kBin = QUILLON_BIN_DIR;
constexpr int kRunLimitMs = 120000;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class WindowsUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        wine.Script = QUILLON_SOURCE_DIR "/scripts/wine-run";
        wine.Prefix = Environment("QUILLON_WINE_PREFIX");
        upgrade = Environment("QUILLON_WINDOWS_BIN") + "/win32_upgrade.exe";
        if (wine.Prefix.empty() || Environment("QUILLON_WINDOWS_BIN").empty())
            GTEST_SKIP() << "run from the Windows build's tests: QUILLON_WINDOWS_BIN and QUILLON_WINE_PREFIX";
        const auto made = RunProcess(kBin + "/quillon-hexgen", {"--bytes", "8000", "--seed", "7"}, 10000);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
    }

    WineSetup wine;
    std::string upgrade;
    TempFolder folder{"quillon-windows-e2e"};
    std::string image;
};

TEST_F(WindowsUpgrade, TheDeviceGetsExactlyThePagesTheDryRunShows)
{
    DevsimProcess device(kBin + "/quillon-devsim", {"--baud", "115200", "--log", folder.Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();

    // Twice: the second run starts from DONE/NEW, as on a production line.
    const auto run = RunWindowsProgram(wine, upgrade, {port.Name(), WindowsPath(image), "2"}, kRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const std::vector<std::string> printed = Lines(run.Out);
    ASSERT_EQ(printed.size(), 2u) << run.Out;
    for (const std::string& line : printed) EXPECT_NE(line.find(": DONE in "), std::string::npos) << line;

    const auto dry = RunProcess(kBin + "/quillon-flash", {"--dry-run", image}, kRunLimitMs);
    ASSERT_EQ(dry.ExitStatus, 0) << dry.Err;
    std::vector<std::string> expected;
    for (int upgrade = 0; upgrade < 2; ++upgrade) {
        expected.insert(expected.end(), {"X11Y", "X44Y"});
        for (const std::string& page : Lines(dry.Out)) expected.push_back(page);
        expected.push_back("X99Y");
    }
    EXPECT_EQ(Lines(ReadFile(folder.Path("device.log"))), expected);
}

TEST_F(WindowsUpgrade, ADeviceThatGoesAwayEndsTheRunInErrorWithThePortsFailure)
{
    DevsimProcess device(kBin + "/quillon-devsim", {"--hangup-after", "3"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();

    const auto run = RunWindowsProgram(wine, upgrade, {port.Name(), WindowsPath(image)}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("run 1: ERROR in "), std::string::npos) << run.Out;
    // The pending read ends with the broken line under Wine (109); the logic shows the
    // port's failure in the error box, with what to do about it.
    EXPECT_NE(run.Out.find("error box: ReadFile function failed (win error code: 109)"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("check that the device is still connected"), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace quillon::test
