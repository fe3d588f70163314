// Measures quillon-flash as a whole process: four simulated devices upgraded at once with
// --gang against one alone, and the dry run on the largest accepted image (1 MiB) against
// srec_cat reading the same file. Prints figures; asserts nothing. srec_cat comes from
// Debian's srecord package, which bench/run-flash-bench installs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quillon;

const std::string kBin = QUILLON_BIN_DIR;
const std::string kFlash = kBin + "/quillon-flash";
constexpr int kLimitMs = 300000;
constexpr int kGangSize = 4;
constexpr int kDryRunRounds = 15;

// Milliseconds from the start of a process to its end, with stdout and stderr thrown
// away as the command line "> /dev/null" does; negative when it failed.
double ProcessMs(const std::string& binary, const std::vector<std::string>& arguments)
{
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = test::StartProcess(binary, arguments, nothing, nothing);
    close(nothing);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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

void MeasureDryRun(const test::TempFolder& folder)
{
    const auto made = test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", "1048576", "--seed", "13"}, 60000);
    const std::string image = folder.Write("largest.hex", made.Out);
    const std::string srecCat = "/usr/bin/srec_cat";
    if (access(srecCat.c_str(), X_OK) != 0) {
        std::printf("dry run: srec_cat is not installed (bench/run-flash-bench installs Debian's srecord)\n");
        return;
    }
    // What each makes goes to /dev/null; rounds alternate, so that a busy moment of the
    // machine weighs on both alike.
    std::vector<double> dry, srec;
    for (int round = 0; round < kDryRunRounds; ++round) {
        const double ours = ProcessMs(kFlash, {"--dry-run", image});
        const double theirs = ProcessMs(srecCat, {image, "-Intel", "-o", "/dev/null", "-Binary"});
        if (ours < 0 || theirs < 0) {
            std::printf("dry run: a run failed\n");
            return;
        }
        dry.push_back(ours);
        srec.push_back(theirs);
    }
    std::printf("1 MiB image (%zu bytes of HEX), whole process, median of %d:\n", made.Out.size(), kDryRunRounds);
    std::printf("  quillon-flash --dry-run > /dev/null   %7.1f ms\n", Median(dry));
    std::printf("  srec_cat -Intel -o /dev/null -Binary  %7.1f ms\n", Median(srec));
    std::printf("  ratio                                 %7.3f   (target 1.0 or less)\n", Median(dry) / Median(srec));
}

}  // namespace

int main(int argc, char* argv[])
{
    const test::TempFolder folder("quillon-flash-bench");
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "dry-run") MeasureDryRun(folder);
    if (only.empty() || only == "gang") MeasureGang(folder);
    return 0;
}
