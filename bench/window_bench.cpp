// Measures the window beside quillon-flash, each the same way: the time from the start of
// the process until it is ready (the window shown; the command line's upgrade under
// way), and the CPU each uses while it waits with nothing but its 10 ms pacing tick
// running, all of them over the same seconds. Runs the window on a virtual X display of
// its own. Prints figures; asserts nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "image/HexWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualDisplay.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace quillon;
namespace fs = std::filesystem;

const std::string kBin = QUILLON_BIN_DIR;
const std::string kTool = kBin + "/quillon-tool";
const std::string kFlash = kBin + "/quillon-flash";
constexpr const char* kCaption = "Quillon Tool D200";
constexpr int kStartRuns = 5;
constexpr int kSequencerStepMs = 500;  // from the UPGRADE click to the first status text
constexpr int kIdleSeconds = 8;

// CPU time of every thread of a running process, in nanoseconds.
long long CpuNanos(pid_t pid)
{
    long long total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        long long onCpu = 0;
        if (stat >> onCpu) total += onCpu;
    }
    return total;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Start {
    double ms = -1;    // process start to ready
    double cpuMs = 0;  // CPU used until then
    pid_t pid = -1;    // still running
    int output = -1;   // the read end of its standard output, kept open while it runs
};

void Stop(const Start& start)
{
    if (start.pid > 0) {
        kill(start.pid, SIGTERM);
        waitpid(start.pid, nullptr, 0);
    }
    if (start.output >= 0) close(start.output);
}

// Starts the window and waits until the X server maps it: the window is on the screen.
Start StartWindow(const test::VirtualDisplay& display, const std::string& folder, bool qtEventLoop = false)
{
    Start start;
    Display* x = XOpenDisplay(display.Name().c_str());
    if (!x) return start;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const long long began = test::MonotonicMs();
    const auto beganPrecise = std::chrono::steady_clock::now();
    start.pid = qtEventLoop ? display.Start("/usr/bin/env", {"QT_NO_GLIB=1", kTool}, folder, quiet, quiet)
                            : display.Start(kTool, {}, folder, quiet, quiet);
    close(quiet);
    pollfd connection{ConnectionNumber(x), POLLIN, 0};
    while (start.pid > 0 && test::MonotonicMs() - began < 20000) {
        if (!XPending(x) && poll(&connection, 1, 100) <= 0) continue;
        XEvent event;
        XNextEvent(x, &event);
        if (event.type != MapNotify) continue;
        char* name = nullptr;
        const bool ours = XFetchName(x, event.xmap.window, &name) && name && std::string(name) == kCaption;
        if (name) XFree(name);
        if (!ours) continue;
        start.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - beganPrecise).count();
        start.cpuMs = static_cast<double>(CpuNanos(start.pid)) / 1e6;
        break;
    }
    XCloseDisplay(x);
    return start;
}

// Starts quillon-flash and waits for its first status line, less the sequencer's step
// from its UPGRADE click at start: its event loop is then running.
Start StartFlash(const std::vector<std::string>& arguments)
{
    Start start;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return start;
    // Its stderr would say "interrupted" each time it is stopped.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto began = std::chrono::steady_clock::now();
    start.pid = test::StartProcess(
        "/usr/bin/env",
        [&] {
            std::vector<std::string> words{kFlash};
            words.insert(words.end(), arguments.begin(), arguments.end());
            return words;
        }(),
        output[1], quiet);
    close(output[1]);
    close(quiet);
    pollfd line{output[0], POLLIN, 0};
    char c = 0;
    if (start.pid > 0 && poll(&line, 1, 20000) > 0 && read(output[0], &c, 1) == 1) {
        start.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count() -
                   kSequencerStepMs;
        start.cpuMs = static_cast<double>(CpuNanos(start.pid)) / 1e6;
    }
    start.output = output[0];  // open until it stops: what it prints later waits in the pipe
    return start;
}

// Whether the program printed a line that starts with `text` within the time-out.
bool WaitForLine(const Start& start, const std::string& text, int timeoutMs)
{
    const long long deadline = test::MonotonicMs() + timeoutMs;
    pollfd output{start.output, POLLIN, 0};
    std::string line;
    char c = 0;
    while (test::MonotonicMs() < deadline && poll(&output, 1, 100) >= 0) {
        if (!(output.revents & (POLLIN | POLLHUP))) continue;
        if (read(start.output, &c, 1) != 1) return false;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind(text, 0) == 0) return true;
        line.clear();
    }
    return false;
}

// Shares of one core that the running processes use over the same idle period.
std::vector<double> IdleShares(const std::vector<pid_t>& pids)
{
    using namespace std::chrono;
    std::vector<long long> before;
    for (pid_t pid : pids) before.push_back(CpuNanos(pid));
    const auto wallBefore = steady_clock::now();
    std::this_thread::sleep_for(seconds(kIdleSeconds));
    const double wall = duration<double>(steady_clock::now() - wallBefore).count();
    std::vector<double> shares;
    for (std::size_t i = 0; i < pids.size(); ++i)
        shares.push_back(100.0 * static_cast<double>(CpuNanos(pids[i]) - before[i]) / 1e9 / wall);
    return shares;
}

void Report(const char* what, const std::vector<Start>& starts)
{
    std::vector<double> ms, cpu;
    for (const Start& start : starts) {
        if (start.ms < 0) continue;
        ms.push_back(start.ms);
        cpu.push_back(start.cpuMs);
    }
    if (ms.empty()) {
        std::printf("  %-40s did not start\n", what);
        return;
    }
    std::printf("  %-40s median %6.1f ms, best %6.1f ms   (CPU until then: median %5.1f ms; %zu runs)\n", what,
                Median(ms), *std::min_element(ms.begin(), ms.end()), Median(cpu), ms.size());
}

}  // namespace

int main()
{
    test::VirtualDisplay display;
    if (display.Name().empty()) {
        std::printf("window_bench: Xvfb did not start (scripts/install-deps installs it)\n");
        return 1;
    }
    const test::TempFolder folder("quillon-window-bench");
    const std::string image = folder.Write("firmware.hex", FormatIntelHex(0, std::vector<std::uint8_t>(256, 0x5A)));
    // A device that answers the probe and then takes no page: quillon-flash sends its one
    // page and waits for the answer (up to an hour), with only its pacing tick running.
    test::DevsimProcess device(kBin + "/quillon-devsim", {"--mute-after", "0"});
    const std::vector<std::string> flashArguments{"--timeout", "3600", "--port", device.Path(), image};

    std::printf("start-up, process start to ready:\n");
    std::vector<Start> windowStarts, flashStarts;
    for (int run = 0; run < kStartRuns; ++run) {
        windowStarts.push_back(StartWindow(display, folder.Path().string()));
        Stop(windowStarts.back());
        flashStarts.push_back(StartFlash(flashArguments));
        Stop(flashStarts.back());
    }
    Report("quillon-tool: the window shown", windowStarts);
    Report("quillon-flash: its event loop running", flashStarts);

    std::printf("idle CPU with only the 10 ms tick running, the three over the same %d s:\n", kIdleSeconds);
    const char* what[] = {"quillon-tool: the window at start", "quillon-tool on Qt's own event loop",
                          "quillon-flash: waiting for a page's answer"};
    const std::vector<Start> idlers{StartWindow(display, folder.Path().string()),
                                    StartWindow(display, folder.Path().string(), true), StartFlash(flashArguments)};
    // quillon-flash is idle once its one page has gone out; the windows, once shown.
    const bool flashWaits = idlers[2].ms >= 0 && WaitForLine(idlers[2], "Sent 100 %", 20000);
    std::vector<pid_t> pids;
    for (const Start& idler : idlers) pids.push_back(idler.pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // past start-up
    const std::vector<double> shares = IdleShares(pids);
    for (std::size_t i = 0; i < idlers.size(); ++i) {
        const bool ready = idlers[i].ms >= 0 && (i != 2 || flashWaits);
        if (ready)
            std::printf("  %-42s %6.3f %% of one core\n", what[i], shares[i]);
        else
            std::printf("  %-42s did not get there\n", what[i]);
    }
    for (const Start& idler : idlers) Stop(idler);
    return 0;
}
