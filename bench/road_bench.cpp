// Measures the command line's two roads against the wire: a 64 KiB upgrade of the simulated
// device on a modelled line at 115200, 460800 and 921600 bit/s, on the fast road and with
// --window-timing. For each: the transfer as the device saw it (from the first byte of the
// first page to its answer to the last, from its own timing file) against the wire's limit
// for the page frames and their answers, and the whole command against that limit plus the
// prepare wait. Then a gang of 64 devices on the fast road against one alone. Prints
// figures; asserts nothing.
//   road_bench [ROUNDS]   (default 3; each figure the median of the rounds)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/Protocol.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quillon;

const std::string kBin = QUILLON_BIN_DIR;
const std::string kFlash = kBin + "/quillon-flash";
const std::string kDevsim = kBin + "/quillon-devsim";
constexpr int kLimitMs = 600000;
constexpr int kPages = 256;              // 64 KiB
constexpr double kReplyBytes = 2;        // "." and CR
constexpr double kPrepareSeconds = 0.5;  // the default prepare wait
constexpr int kGangSize = 64;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The seconds the line needs for every page frame and its answer, ten bits a byte.
double WireSeconds(unsigned rate)
{
    return kPages * (static_cast<double>(protocol::kPageFrameLength) + kReplyBytes) * 10 / rate;
}

// From the device's timing file: the first page's first byte to the answer after the last
// page, in seconds; negative when the file does not hold a whole transfer.
double TransferSeconds(const std::string& timingFile)
{
    std::ifstream file(timingFile);
    double firstPage = -1, lastAnswer = -1;
    bool afterPage = false;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        double micros = 0;
        std::string event, what;
        fields >> micros >> event >> what;
        if (event == "in") {
            afterPage = what == "page";
            if (afterPage && firstPage < 0) firstPage = micros;
        } else if (event == "out" && afterPage) {
            lastAnswer = micros;
        }
    }
    return firstPage < 0 || lastAnswer < 0 ? -1 : (lastAnswer - firstPage) / 1e6;
}

struct Upgrade {
    double Whole = -1;     // seconds, the command from start to exit
    double Transfer = -1;  // seconds, as the (first) device saw it
};

// One command upgrading `count` devices on modelled lines at `rate` (with --gang for more
// than one).
Upgrade Run(const test::TempFolder& folder, const std::string& image, unsigned rate, bool windowTiming, int count)
{
    std::vector<std::unique_ptr<test::DevsimProcess>> devices;
    const std::string timing = folder.Path("timing-" + std::to_string(rate) + ".txt");
    std::vector<std::string> arguments{"--quiet"};
    if (windowTiming) arguments.push_back("--window-timing");
    if (count > 1) arguments.push_back("--gang");
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> options{"--baud", std::to_string(rate), "--exit-after-finish"};
        if (i == 0) options.insert(options.end(), {"--timing", timing});
        devices.push_back(std::make_unique<test::DevsimProcess>(kDevsim, options));
        if (devices.back()->Path().empty()) return {};
        arguments.insert(arguments.end(), {"--port", devices.back()->Path()});
    }
    arguments.insert(arguments.end(), {image, std::to_string(rate)});
    const auto run = test::RunProcess(kFlash, arguments, kLimitMs);
    if (run.ExitStatus != 0) {
        std::printf("  quillon-flash failed:\n%s%s\n", run.Out.c_str(), run.Err.c_str());
        return {};
    }
    for (auto& device : devices) device->WaitForExit();
    return {static_cast<double>(run.ElapsedMs) / 1000.0, TransferSeconds(timing)};
}

void MeasureRoads(const test::TempFolder& folder, const std::string& image, int rounds)
{
    std::printf("64 KiB (%d pages) on a modelled line, median of %d; wire: the page frames and their answers\n", kPages,
                rounds);
    std::printf("%-8s %-7s %8s %9s %8s %8s %11s %9s\n", "rate", "road", "wire s", "transfer", "ratio", "whole s",
                "wire+0.5 s", "ratio");
    for (const unsigned rate : {115200u, 460800u, 921600u}) {
        for (const bool window : {false, true}) {
            std::vector<double> whole, transfer;
            for (int round = 0; round < rounds; ++round) {
                const Upgrade upgrade = Run(folder, image, rate, window, 1);
                if (upgrade.Whole < 0 || upgrade.Transfer < 0) return;
                whole.push_back(upgrade.Whole);
                transfer.push_back(upgrade.Transfer);
            }
            const double wire = WireSeconds(rate);
            std::printf("%-8u %-7s %8.2f %9.2f %8.3f %8.2f %11.2f %9.3f\n", rate, window ? "window" : "fast", wire,
                        Median(transfer), Median(transfer) / wire, Median(whole), wire + kPrepareSeconds,
                        Median(whole) / (wire + kPrepareSeconds));
        }
    }
}

void MeasureGang(const test::TempFolder& folder, const std::string& image)
{
    const Upgrade one = Run(folder, image, 115200, false, 1);
    const Upgrade gang = Run(folder, image, 115200, false, kGangSize);
    if (one.Whole < 0 || gang.Whole < 0) return;
    std::printf("fast road at 115200, whole command: one device %.2f s, %d devices with --gang %.2f s, ratio %.3f\n",
                one.Whole, kGangSize, gang.Whole, gang.Whole / one.Whole);
}

}  // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const test::TempFolder folder("quillon-road-bench");
    const auto made = test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", "65536", "--seed", "17"}, 10000);
    if (made.ExitStatus != 0) {
        std::printf("quillon-hexgen failed: %s\n", made.Err.c_str());
        return 1;
    }
    const std::string image = folder.Write("firmware.hex", made.Out);
    MeasureRoads(folder, image, rounds);
    MeasureGang(folder, image);
    return 0;
}
