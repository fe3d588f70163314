// The logic on the Win32 platform under Wine against the simulated device, from the Linux
// side: the device's pseudo-terminal is mapped to a COM port of the build's Wine prefix,
// and win32_upgrade (the logic with the platform alone, no front end's words) runs under
// scripts/wine-run. It does whole upgrades, the device getting exactly the pages the dry
// run shows on a modelled line, and a device that goes away ends the run in ERROR with the
// port's failure.
//
// Built with the Linux build; run from the Windows build's tests (ctest --test-dir
// build-windows), which say where its programs and its prefix are (QUILLON_WINDOWS_BIN,
// QUILLON_WINE_PREFIX).
#include "tests/support/DevsimProcess.h"
#include "tests/wine/WineE2e.h"

namespace quillon::test {
namespace {

class WindowsUpgrade : public WineE2e {
protected:
    void SetUp() override
    {
        WineE2e::SetUp();
        upgrade = windowsBin + "/win32_upgrade.exe";
    }

    std::string upgrade;
};

TEST_F(WindowsUpgrade, TheDeviceGetsExactlyThePagesTheDryRunShows)
{
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--baud", "115200", "--log", folder.Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();

    // Twice: the second run starts from DONE/NEW, as on a production line.
    const auto run = RunWindowsProgram(wine, upgrade, {port.Name(), WindowsPath(image), "2"}, kWineRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const std::vector<std::string> printed = Lines(run.Out);
    ASSERT_EQ(printed.size(), 2u) << run.Out;
    for (const std::string& line : printed) EXPECT_NE(line.find(": DONE in "), std::string::npos) << line;

    std::vector<std::string> expected;
    for (int upgrade = 0; upgrade < 2; ++upgrade) {
        expected.insert(expected.end(), {"X11Y", "X44Y"});
        for (const std::string& page : PagesOf(image)) expected.push_back(page);
        expected.push_back("X99Y");
    }
    EXPECT_EQ(Lines(ReadFile(folder.Path("device.log"))), expected);
}

TEST_F(WindowsUpgrade, ADeviceThatGoesAwayEndsTheRunInErrorWithThePortsFailure)
{
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--hangup-after", "3"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();

    const auto run = RunWindowsProgram(wine, upgrade, {port.Name(), WindowsPath(image)}, kWineRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("run 1: ERROR in "), std::string::npos) << run.Out;
    // The pending read ends with the broken line under Wine (109); the logic shows the
    // port's failure in the error box, with what to do about it.
    EXPECT_NE(run.Out.find("error box: ReadFile function failed (win error code: 109)"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("check that the device is still connected"), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace quillon::test
