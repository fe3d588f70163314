// Measures whole upgrades: quillon-flash against quillon-devsim on a modelled
// 115200 bit/s line, and the CPU that quillon-flash uses while only its 10 ms tick runs,
// beside a bare program with the same tick on the same poll loop (PosixEventLoop) over the
// same seconds. Prints figures; asserts nothing.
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
#include "platform/posix/EventLoop.h"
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

// The reference for the idle figure: a program that does nothing but run a 10 ms timer of
// the kind quillon-flash paces with, on the event loop quillon-flash runs on.
int RunBareTick()
{
    PosixEventLoop loop;
    const std::unique_ptr<Timer> tick = loop.NewTimer();
    tick->SetInterval(10);
    tick->SetEnabled(true);
    return loop.Run();
}

// quillon-flash with only its 10 ms tick running: its one page sent to a device that
// takes no page, it waits for the answer (up to an hour). Beside it, over the same
// seconds, the bare tick (this program with --bare-tick).
void MeasureIdle(const test::TempFolder& folder, const std::string& self)
{
    test::DevsimProcess device(kBin + "/quillon-devsim", {"--mute-after", "0"});
    const std::string image = folder.Write("one-page.hex", FormatIntelHex(0, std::vector<std::uint8_t>(256, 0x5A)));
    const std::string printed = folder.Path("flash.out");
    const int out = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);  // its "interrupted" when it is stopped
    const pid_t flash =
        test::StartProcess(kBin + "/quillon-flash", {"--timeout", "3600", "--port", device.Path(), image}, out, quiet);
    close(out);
    close(quiet);
    const pid_t bare = test::StartProcess(self, {"--bare-tick"}, -1, -1);

    using namespace std::chrono;
    const long long deadline = test::MonotonicMs() + 20000;
    bool waiting = false;
    while (flash > 0 && !waiting && test::MonotonicMs() < deadline) {
        std::this_thread::sleep_for(milliseconds(50));
        std::ifstream file(printed);
        waiting = std::string(std::istreambuf_iterator<char>(file), {}).find("Sent 100 %") != std::string::npos;
    }
    if (waiting && bare > 0) {
        std::this_thread::sleep_for(milliseconds(1000));  // the bare tick past its start-up too
        const long long flashBefore = CpuNanos(flash);
        const long long bareBefore = CpuNanos(bare);
        const auto wallBefore = steady_clock::now();
        std::this_thread::sleep_for(seconds(8));
        const double flashShare = 100.0 * static_cast<double>(CpuNanos(flash) - flashBefore) / 1e9;
        const double bareShare = 100.0 * static_cast<double>(CpuNanos(bare) - bareBefore) / 1e9;
        const double wall = duration<double>(steady_clock::now() - wallBefore).count();
        std::printf("idle with only the 10 ms tick running, both over the same %.1f s:\n", wall);
        std::printf("  quillon-flash waiting for a page's answer  %6.3f %% of one core   (%.2f times the bare tick)\n",
                    flashShare / wall, flashShare / bareShare);
        std::printf("  a bare poll loop with the same tick        %6.3f %% of one core\n", bareShare / wall);
    } else {
        std::printf("idle: quillon-flash did not get to wait for a page's answer\n");
    }
    for (const pid_t pid : {flash, bare}) {
        if (pid <= 0) continue;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::string(argv[1]) == "--bare-tick") return RunBareTick();
    const test::TempFolder folder("quillon-upgrade-bench");
    MeasureUpgrade(folder);
    MeasureIdle(folder, fs::read_symlink("/proc/self/exe").string());
    return 0;
}
