// Measures quillon-flash as a whole process: four simulated devices upgraded at once with
// --gang against one alone, and the dry run on the largest accepted image (1 MiB) against
// srec_cat converting the same file, in time and in peak memory. Prints figures; asserts
// nothing. srec_cat comes from Debian's srecord package (scripts/install-deps installs it);
// without it the dry run is measured alone.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "flash/DryRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quillon;

const std::string kBin = QUILLON_BIN_DIR;
const std::string kFlash = kBin + "/quillon-flash";
constexpr int kLimitMs = 300000;
constexpr int kGangSize = 4;
constexpr int kDryRunPairs = 30;

// A finished child: milliseconds from its start to its end and its peak memory (max RSS),
// with stdout to `out` (the command line's "> FILE") and stderr thrown away.
struct ChildRun {
    bool Ok = false;
    double Ms = 0;
    double MaxRssMiB = 0;
};

// Runs the program and prints "STATUS MS MAXRSS_KIB" for it: the measuring process that
// RunChild starts. A child's max RSS counts the memory of the process it was started from
// (Linux carries the peak over fork and exec), and the benchmark itself holds images:
// this process is fresh and small (a figure never shows less than its own, about 3.5 MiB).
int MeasureChild(const std::string& out, const std::string& binary, const std::vector<std::string>& arguments)
{
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = test::StartProcess(binary, arguments, output, nothing);
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.3f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, ms, usage.ru_maxrss);
    return 0;
}

ChildRun RunChild(const std::string& binary, const std::vector<std::string>& arguments, const std::string& out)
{
    std::vector<std::string> words{"--child", out, binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto measured = test::RunProcess(kBin + "/flash_bench", words, kLimitMs);
    ChildRun run;
    int status = -1;
    long rssKiB = 0;
    if (measured.ExitStatus != 0 || std::sscanf(measured.Out.c_str(), "%d %lf %ld", &status, &run.Ms, &rssKiB) != 3)
        return run;
    run.Ok = status == 0;
    run.MaxRssMiB = static_cast<double>(rssKiB) / 1024.0;  // Linux counts it in KiB
    return run;
}

// The value below which a share `at` (0-1) of the values lie, the nearest rank's.
double Quantile(std::vector<double> values, double at)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(at * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

double Median(std::vector<double> values)
{
    return Quantile(std::move(values), 0.5);
}

// One upgrade of `image` on each of `count` simulated devices on a modelled 115200 bit/s
// line, all with one --gang command (or a plain one for a single device): the seconds it
// took, or a negative number when it failed.
double UpgradeSeconds(const std::string& image, int count)
{
    std::vector<std::unique_ptr<test::DevsimProcess>> devices;
    std::vector<std::string> arguments{"--quiet"};
    if (count > 1) arguments.push_back("--gang");
    for (int i = 0; i < count; ++i) {
        devices.push_back(std::make_unique<test::DevsimProcess>(kBin + "/quillon-devsim",
                                                                std::vector<std::string>{"--baud", "115200"}));
        if (devices.back()->Path().empty()) return -1;
        arguments.insert(arguments.end(), {"--port", devices.back()->Path()});
    }
    arguments.push_back(image);
    const auto run = test::RunProcess(kFlash, arguments, kLimitMs);
    if (run.ExitStatus != 0) {
        std::printf("  quillon-flash failed:\n%s%s\n", run.Out.c_str(), run.Err.c_str());
        return -1;
    }
    return static_cast<double>(run.ElapsedMs) / 1000.0;
}

void MeasureGang(const test::TempFolder& folder)
{
    const auto made = test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", "65536", "--seed", "11"}, 10000);
    const std::string image = folder.Write("gang.hex", made.Out);
    const double one = UpgradeSeconds(image, 1);
    const double gang = UpgradeSeconds(image, kGangSize);
    if (one <= 0 || gang <= 0) return;
    std::printf("64 KiB on a modelled 115200 bit/s line, whole command:\n");
    std::printf("  one device alone            %7.2f s\n", one);
    std::printf("  %d devices with --gang       %7.2f s\n", kGangSize, gang);
    std::printf("  ratio gang / alone          %7.3f   (target 1.1 or less)\n", gang / one);
}

// The process's C++ heap: what it holds now and the most it has held since the last reset.
std::atomic<std::size_t> heapNow{0};
std::atomic<std::size_t> heapPeak{0};

void ResetHeapPeak()
{
    heapPeak = heapNow.load();
}

double HeapPeakMiB(std::size_t from)
{
    return static_cast<double>(heapPeak.load() - from) / (1024.0 * 1024.0);
}

// Times quillon-flash --dry-run on the largest accepted image (1 MiB in 32-byte records)
// against srec_cat converting the same file HEX to HEX, in interleaved pairs (the order
// alternating from pair to pair), both writing to a file. Peak memory: each child's max RSS,
// and the dry run's above its own baseline, the max RSS of a dry run of a one-page file.
void MeasureDryRun(const test::TempFolder& folder)
{
    const auto made =
        test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", "1048576", "--record", "32", "--seed", "13"}, 60000);
    const std::string image = folder.Write("largest.hex", made.Out);
    const std::string tiny =
        folder.Write("tiny.hex", test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", "256"}, 60000).Out);
    const std::string srecCat = "/usr/bin/srec_cat";
    const bool withSrecCat = access(srecCat.c_str(), X_OK) == 0;
    if (!withSrecCat)
        std::printf(
            "dry run: srec_cat is not installed (scripts/install-deps installs Debian's srecord): "
            "quillon-flash alone\n");

    std::vector<double> oursMs, oursRss, theirsMs, theirsRss, baselineMs, baselineRss, pairRatios;
    const std::string pages = folder.Path("pages.txt");
    const std::string converted = folder.Path("converted.hex");
    for (int pair = 0; pair < kDryRunPairs; ++pair) {
        const ChildRun baseline = RunChild(kFlash, {"--dry-run", tiny}, pages);
        ChildRun ours, theirs;
        const auto runOurs = [&] { ours = RunChild(kFlash, {"--dry-run", image}, pages); };
        const auto runTheirs = [&] {
            if (withSrecCat) theirs = RunChild(srecCat, {image, "-intel", "-o", converted, "-intel"}, "/dev/null");
        };
        if (pair % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
        if (!baseline.Ok || !ours.Ok || (withSrecCat && !theirs.Ok)) {
            std::printf("dry run: a run failed\n");
            return;
        }
        oursMs.push_back(ours.Ms);
        oursRss.push_back(ours.MaxRssMiB);
        baselineMs.push_back(baseline.Ms);
        baselineRss.push_back(baseline.MaxRssMiB);
        if (withSrecCat) {
            theirsMs.push_back(theirs.Ms);
            theirsRss.push_back(theirs.MaxRssMiB);
            pairRatios.push_back(ours.Ms / theirs.Ms);
        }
    }

    // The dry run once more in this process, for its C++ heap alone.
    double heapMiB = 0;
    {
        std::ofstream out(pages, std::ios::binary);
        std::ostringstream err;
        const std::size_t before = heapNow;
        ResetHeapPeak();
        RunDryRun(image, out, err);
        heapMiB = HeapPeakMiB(before);
    }

    std::printf("1 MiB image in 32-byte records (%zu bytes of HEX), whole process, %d interleaved pairs:\n",
                made.Out.size(), kDryRunPairs);
    std::printf("  %-40s %8s %19s %12s\n", "", "median", "p10 - p90", "max RSS");
    const auto row = [](const char* what, const std::vector<double>& ms, const std::vector<double>& rss) {
        std::printf("  %-40s %5.1f ms  (%5.1f - %5.1f ms)  %6.2f MiB\n", what, Median(ms), Quantile(ms, 0.1),
                    Quantile(ms, 0.9), Median(rss));
    };
    row("quillon-flash --dry-run > FILE", oursMs, oursRss);
    if (withSrecCat) {
        row("srec_cat FILE -intel -o OUT -intel", theirsMs, theirsRss);
        std::printf("  ratio of the medians                     %7.3f   (target 1.0 or less)\n",
                    Median(oursMs) / Median(theirsMs));
        std::printf("  ratio within a pair, median (p10 - p90)  %7.3f   (%.3f - %.3f)\n", Median(pairRatios),
                    Quantile(pairRatios, 0.1), Quantile(pairRatios, 0.9));
    }
    std::printf("  quillon-flash's baseline, a one-page file: %.1f ms, %.2f MiB max RSS\n", Median(baselineMs),
                Median(baselineRss));
    std::printf("  the 1 MiB image above that baseline      %7.2f MiB   (target 2.0 MiB or less)\n",
                Median(oursRss) - Median(baselineRss));
    std::printf("  the dry run's C++ heap peak              %7.2f MiB   (in this process)\n", heapMiB);
}

}  // namespace

// Every C++ allocation of the process counted, for the dry run's heap peak, at the size the
// allocator gives it. Kept out of line: inlined, the compiler would pair the allocator's
// functions with new and delete and warn.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const std::size_t now = heapNow += malloc_usable_size(block);
    std::size_t peak = heapPeak;
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

__attribute__((noinline)) void operator delete(void* block) noexcept
{
    if (block == nullptr) return;
    heapNow -= malloc_usable_size(block);
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

int main(int argc, char* argv[])
{
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return MeasureChild(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    const test::TempFolder folder("quillon-flash-bench");
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "dry-run") MeasureDryRun(folder);
    if (only.empty() || only == "gang") MeasureGang(folder);
    return 0;
}
