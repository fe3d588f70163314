// Measures quillon-flash on Windows (quillon-flash.exe under Wine, the Win32 platform)
// against quillon-flash on Linux (the POSIX platform), side by side in one run: the same
// command upgrades a 64 KiB image against quillon-devsim on a modelled 115200 bit/s line,
// the device's terminal mapped to a COM port of the Windows build's Wine prefix for the
// Windows program; each run's seconds, from its UPGRADE to its end, come from its JSON
// record. Also the 10 ms pacing tick's intervals under Wine (win32_upgrade --ticks).
// Prints figures; asserts nothing. Needs the Windows build:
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
    const std::string flash = windowsBin + "/quillon-flash.exe";
    const std::string upgrade = windowsBin + "/win32_upgrade.exe";
    for (const std::string& program : {flash, upgrade}) {
        if (!std::filesystem::exists(program)) {
            std::printf("windows_bench: %s is not built: scripts/build-windows builds it\n", program.c_str());
            return 1;
        }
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

    // The same command on both: each record holds its run's seconds.
    const std::regex seconds("\"seconds\": *([0-9.]+)");
    const auto timed = [&](const test::ProcessResult& run, std::vector<double>& times, const char* which) {
        std::smatch found;
        if (run.ExitStatus != 0 || !std::regex_search(run.Out, found, seconds)) {
            std::printf("windows_bench: %s failed: %s%s\n", which, run.Out.c_str(), run.Err.c_str());
            return false;
        }
        times.push_back(std::stod(found[1]));
        return true;
    };
    const test::WindowsComPort port(wine, device.Path());
    if (port.Name().empty()) {
        std::printf("windows_bench: %s\n", port.Error().c_str());
        return 1;
    }
    std::vector<double> linux;
    std::vector<double> windows;
    for (int i = 0; i < upgrades; ++i) {
        if (!timed(test::RunProcess(kBin + "/quillon-flash", {"--json", "--port", device.Path(), image}, kLimitMs),
                   linux, "quillon-flash"))
            return 1;
        if (!timed(test::RunWindowsProgram(wine, flash, {"--json", "--port", port.Name(), test::WindowsPath(image)},
                                           kLimitMs),
                   windows, "quillon-flash.exe"))
            return 1;
    }
    const auto ticks = test::RunWindowsProgram(wine, upgrade, {"--ticks", "3"}, kLimitMs);

    std::printf(
        "windows_bench: whole upgrades of a 64 KiB image (256 pages) against quillon-devsim on a modelled "
        "115200 bit/s line\n");
    std::printf("  Linux, the POSIX platform (quillon-flash)            median %.2f s of %d\n", Median(linux),
                upgrades);
    std::printf("  Windows under Wine, the Win32 platform (.exe)        median %.2f s of %d\n", Median(windows),
                upgrades);
    std::printf("  time ratio Windows / Linux                           %.3f   (target: at most 1.05)\n",
                Median(windows) / Median(linux));
    std::printf("  under Wine, %s", ticks.Out.c_str());
    return 0;
}
