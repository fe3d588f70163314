// win32_upgrade: the logic on the Win32 platform, doing whole upgrades as a user does
// them in the window: UPGRADE, and DONE/NEW or ERROR for each next run, the port named.
// For the end-to-end tests and the benchmark under Wine (tests/wine/, bench/) until the
// command line runs on Windows. Prints a line per run, "run N: DONE in 13.52 s, status
// \"Program Complete\"", and what the error box showed; status 0 when every run ended in
// DONE, 1 otherwise, 2 on a usage error.
//   win32_upgrade PORT FILE [RUNS]
//   win32_upgrade --ticks SECONDS    the 10 ms pacing tick's intervals over that time
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "platform/ConsoleHost.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32Timer.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Ticks(double seconds)
{
    Win32EventLoop loop;
    Win32Timer tick(loop);
    std::vector<double> intervals;
    Clock::time_point last = Clock::now();
    const Clock::time_point start = last;
    tick.OnTimer = [&] {
        const Clock::time_point now = Clock::now();
        intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (SecondsSince(start) >= seconds) loop.Quit(0);
    };
    tick.SetInterval(10);
    tick.SetEnabled(true);
    loop.Run();
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (const double interval : intervals) sum += interval;
    std::printf(
        "10 ms tick: %zu intervals, mean %.3f ms, median %.3f ms, p99 %.3f ms, longest %.3f ms, "
        "precise timers: %s\n",
        intervals.size(), sum / static_cast<double>(intervals.size()), sorted[sorted.size() / 2],
        sorted[sorted.size() * 99 / 100], sorted.back(), loop.PreciseTimers() ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    if (arguments.size() == 3 && arguments[1] == "--ticks") return Ticks(std::atof(arguments[2].c_str()));
    if (arguments.size() < 3 || arguments.size() > 4) {
        std::fprintf(stderr, "usage: win32_upgrade PORT FILE [RUNS] | --ticks SECONDS\n");
        return 2;
    }
    const int runs = arguments.size() == 4 ? std::max(1, std::atoi(arguments[3].c_str())) : 1;

    Win32EventLoop loop;
    std::string shown;
    const auto show = [&](const std::string& message) { shown += (shown.empty() ? "" : "; ") + message; };
    Win32Platform platform(loop, show, show, {arguments[1]});
    TForm1 form(platform);
    form.Edit1.SetText(arguments[2]);

    int started = 0;
    int done = 0;
    bool running = false;
    Clock::time_point runStart;
    const auto start = [&] {
        ++started;
        running = true;
        shown.clear();
        runStart = Clock::now();
        if (form.Green.Visible())
            form.Dispatch(&TForm1::GreenClick);
        else if (form.Red.Visible())
            form.Dispatch(&TForm1::RedClick);
        else
            form.Dispatch(&TForm1::Button4Click);
    };
    form.EventHandled = [&] {
        if (!running || !form.Idle()) return;
        running = false;
        const bool ok = form.State.Ending == RunEnding::Done;
        done += ok ? 1 : 0;
        std::printf("run %d: %s in %.2f s, status \"%s\"%s%s\n", started, ok ? "DONE" : "ERROR", SecondsSince(runStart),
                    form.StatusBar1.Text().c_str(), shown.empty() ? "" : ", error box: ", shown.c_str());
        std::fflush(stdout);
        if (started < runs)
            loop.Post(start);
        else
            loop.Quit(done == runs ? 0 : 1);
    };
    loop.Post(start);
    return loop.Run();
}
