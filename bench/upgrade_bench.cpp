// Measures whole upgrades: quillon-flash against quillon-devsim on a modelled
// 115200 bit/s line, and the CPU that an idle program uses with its 10 ms tick. Prints
// figures; asserts nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/HexWriter.h"
#include "link/Protocol.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

const std::string kBin = QUILLON_BIN_DIR;
constexpr unsigned kLineRate = 115200;
constexpr std::size_t kImageBytes = 64 * 1024;
constexpr double kBitsPerByte = 10;

struct Event {
    long long micros;
    std::string what;
};

std::vector<Event> ReadTiming(const fs::path& path)
{
    std::vector<Event> events;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        Event event;
        fields >> event.micros;
        std::getline(fields >> std::ws, event.what);
        events.push_back(event);
    }
    return events;
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// CPU time of every thread of a running process, in nanoseconds.
long long CpuNanos(pid_t pid)
{
    long long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "schedstat");
        long long onCpu = 0;
        if (stat >> onCpu) total += onCpu;
    }
    return total;
}

void MeasureUpgrade(const test::TempFolder& folder)
{
    std::vector<std::uint8_t> firmware(kImageBytes);
    for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    const std::string image = folder.Write("firmware.hex", FormatIntelHex(0, firmware));

    const std::string timing = folder.Path("timing.txt");
    test::DevsimProcess device(kBin + "/quillon-devsim",
                               {"--baud", std::to_string(kLineRate), "--timing", timing, "--exit-after-finish"});
    if (device.Path().empty()) {
        std::printf("upgrade: quillon-devsim did not start\n");
        return;
    }
    const auto run = test::RunProcess(kBin + "/quillon-flash", {"--port", device.Path(), image}, 120000);
    device.WaitForExit();
    if (run.ExitStatus != 0) {
        std::printf("upgrade: quillon-flash failed:\n%s%s\n", run.Out.c_str(), run.Err.c_str());
        return;
    }

    // From the first page's first byte to the answer to the last page; and from each
    // answer to a page to the first byte of the next page.
    const auto events = ReadTiming(timing);
    long long firstPage = -1;
    long long lastAnswer = -1;
    std::size_t pages = 0;
    std::vector<double> gapsMs;
    long long answeredAt = -1;
    bool afterPage = false;
    for (const auto& event : events) {
        if (event.what == "in page") {
            if (firstPage < 0) firstPage = event.micros;
            if (answeredAt >= 0) gapsMs.push_back(static_cast<double>(event.micros - answeredAt) / 1000.0);
            ++pages;
            afterPage = true;
            answeredAt = -1;
        } else if (event.what == "out" && afterPage) {
            answeredAt = lastAnswer = event.micros;
            afterPage = false;
        }
    }
    const double seconds = static_cast<double>(lastAnswer - firstPage) / 1e6;
    const double bytesPerSecond = static_cast<double>(pages * 256) / seconds;
    const double limit = kLineRate / kBitsPerByte * 256.0 / static_cast<double>(protocol::kPageFrameLength);
    std::printf("upgrade of %zu KiB on a modelled %u bit/s line: %zu pages in %.2f s (whole run %.2f s)\n",
                kImageBytes / 1024, kLineRate, pages, seconds, static_cast<double>(run.ElapsedMs) / 1000.0);
    std::printf("  firmware bytes per second      %8.0f\n", bytesPerSecond);
    std::printf("  share of the protocol's limit  %8.3f   (limit %.0f bytes/s; target 0.90 or better)\n",
                bytesPerSecond / limit, limit);
    std::printf("  answer to next page frame, ms  median %.2f, 95th percentile %.2f   (target: median under 6)\n",
                Percentile(gapsMs, 0.5), Percentile(gapsMs, 0.95));
    std::printf("  CPU used by quillon-flash      %8.2f s\n", run.CpuSeconds);
}

// An idle program: quillon-flash probing a silent device, only its timers running.
void MeasureIdle(const test::TempFolder& folder)
{
    test::DevsimProcess device(kBin + "/quillon-devsim", {"--silent"});
    const std::string image = folder.Path("firmware.hex");
    // Probing pass after pass for 20 s (a port named twice is probed once).
    const std::vector<std::string> arguments{"--wait", "20", "--port", device.Path(), image};
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = test::StartProcess(kBin + "/quillon-flash", arguments, quiet, -1);
    close(quiet);
    if (pid <= 0) return;

    using namespace std::chrono;
    std::this_thread::sleep_for(milliseconds(1500));  // past start-up
    const long long cpuBefore = CpuNanos(pid);
    const auto wallBefore = steady_clock::now();
    std::this_thread::sleep_for(seconds(8));
    const long long cpuAfter = CpuNanos(pid);
    const double wall = duration<double>(steady_clock::now() - wallBefore).count();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("idle program with the 10 ms tick running: %.3f %% of one core over %.1f s   (target under 0.5 %%)\n",
                100.0 * static_cast<double>(cpuAfter - cpuBefore) / 1e9 / wall, wall);
}

}  // namespace

int main()
{
    const test::TempFolder folder("quillon-upgrade-bench");
    MeasureUpgrade(folder);
    MeasureIdle(folder);
    return 0;
}
