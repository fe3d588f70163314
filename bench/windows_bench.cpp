// Measures the Win32 platform under Wine against the Qt platform on Linux, side by side in
// one run: whole upgrades of a 64 KiB image against quillon-devsim on a modelled
// 115200 bit/s line, by quillon-flash (the logic on Qt) and by win32_upgrade (the same
// logic on the Win32 platform, the device's terminal mapped to a COM port of the Windows
// build's Wine prefix), each timed from its UPGRADE to its end; and the 10 ms pacing
// tick's intervals under Wine. Prints figures; asserts nothing. Needs the Windows build:
//   scripts/build-windows && build/bin/windows_bench [UPGRADES]    (default 3 of each)
// QUILLON_WINDOWS_BIN and QUILLON_WINE_PREFIX name another Windows build's programs and prefix.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WineHarness.h"

namespace {

using namespace quillon;

const std::string kBin = QUILLON_BIN_DIR;
constexpr int kLimitMs = 600000;

std::string Setting(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    const int upgrades = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string windowsBin = Setting("QUILLON_WINDOWS_BIN", QUILLON_SOURCE_DIR "/build-windows/bin");
    test::WineSetup wine;
    wine.Script = QUILLON_SOURCE_DIR "/scripts/wine-run";
    wine.Prefix = Setting("QUILLON_WINE_PREFIX", QUILLON_SOURCE_DIR "/build-windows/wine");
    const std::string upgrade = windowsBin + "/win32_upgrade.exe";
    if (!std::filesystem::exists(upgrade)) {
        std::printf("windows_bench: %s is not built: scripts/build-windows builds it\n", upgrade.c_str());
        return 1;
    }

    const test::TempFolder folder("quillon-windows-bench");
    const auto made = test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", "65536", "--seed", "11"}, 10000);
    if (made.ExitStatus != 0) {
        std::printf("windows_bench: quillon-hexgen failed\n");
        return 1;
    }
    const std::string image = folder.Write("firmware.hex", made.Out);
    test::DevsimProcess device(kBin + "/quillon-devsim", {"--baud", "115200"});
    if (device.Path().empty()) {
        std::printf("windows_bench: quillon-devsim did not start\n");
        return 1;
    }

    // Linux: quillon-flash's record holds the run's seconds, from UPGRADE to the end.
    std::vector<double> linux;
    const std::regex seconds("\"seconds\": *([0-9.]+)");
    for (int i = 0; i < upgrades; ++i) {
        const auto run =
            test::RunProcess(kBin + "/quillon-flash", {"--json", "--port", device.Path(), image}, kLimitMs);
        std::smatch found;
        if (run.ExitStatus != 0 || !std::regex_search(run.Out, found, seconds)) {
            std::printf("windows_bench: quillon-flash failed: %s%s\n", run.Out.c_str(), run.Err.c_str());
            return 1;
        }
        linux.push_back(std::stod(found[1]));
    }

    // Windows under Wine: one process does every upgrade, and prints each one's seconds.
    const test::WindowsComPort port(wine, device.Path());
    if (port.Name().empty()) {
        std::printf("windows_bench: %s\n", port.Error().c_str());
        return 1;
    }
    const auto run = test::RunWindowsProgram(
        wine, upgrade, {port.Name(), test::WindowsPath(image), std::to_string(upgrades)}, kLimitMs);
    std::vector<double> windows;
    const std::regex done(": DONE in ([0-9.]+) s");
    for (std::sregex_iterator it(run.Out.begin(), run.Out.end(), done), end; it != end; ++it)
        windows.push_back(std::stod((*it)[1]));
    if (run.ExitStatus != 0 || windows.size() != static_cast<std::size_t>(upgrades)) {
        std::printf("windows_bench: win32_upgrade failed: %s%s\n", run.Out.c_str(), run.Err.c_str());
        return 1;
    }
    const auto ticks = test::RunWindowsProgram(wine, upgrade, {"--ticks", "3"}, kLimitMs);

    std::printf(
        "windows_bench: whole upgrades of a 64 KiB image (256 pages) against quillon-devsim on a modelled "
        "115200 bit/s line\n");
    std::printf("  Linux, the Qt platform (quillon-flash)           median %.2f s of %d\n", Median(linux), upgrades);
    std::printf("  Windows under Wine, the Win32 platform            median %.2f s of %d\n", Median(windows), upgrades);
    std::printf("  time ratio Windows / Linux                        %.3f   (target: at most 1.05)\n",
                Median(windows) / Median(linux));
    std::printf("  under Wine, %s", ticks.Out.c_str());
    return 0;
}
