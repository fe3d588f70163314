// Measures upgrades over ports that ser2net serves on loopback, against the same devices
// on their local pseudo-terminals, every device on a modelled 115200 bit/s line:
//   - one 64 KiB upgrade over rfc2217:// against the same on the local terminal, with
//     ser2net's chardelay off (as the manual page of quillon-flash advises) and at its default;
//   - 32 devices served by two ser2net instances, upgraded with one --gang, against one
//     alone over the network;
//   - the processor time one upgrade costs the station (quillon-flash), local and over the
//     network, and what ser2net spends serving it; from these, how many devices one core
//     of a station can drive.
// Prints figures from one run; asserts nothing.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/Ser2netProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quillon;

const std::string kBin = QUILLON_BIN_DIR;
const std::string kFlash = kBin + "/quillon-flash";
constexpr int kLimitMs = 600000;
constexpr int kGangSize = 32;
constexpr int kServers = 2;

// User and system time a running process has used so far.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    unsigned long ticks = 0;
    // Fields 14 and 15 are utime and stime (the name in field 2 has no spaces here).
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i >= 14) ticks += std::stoul(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Run {
    double Seconds = -1;   // the whole command
    double FlashCpu = 0;   // quillon-flash's processor time
    double ServerCpu = 0;  // the ser2net instances', while the command ran
};

// ser2net's own default holds what the serial port sends for a few character times, to
// send it in fewer packets; with replies of two bytes that wait only costs time.
const std::vector<std::string> kNoCharDelay{"chardelay: false"};

// One command upgrading `count` simulated devices, local or through `servers` ser2net
// instances over RFC 2217 (0: on their local terminals).
Run Upgrade(const test::TempFolder& folder, const std::string& image, int count, int servers,
            const std::vector<std::string>& options = kNoCharDelay)
{
    std::vector<std::unique_ptr<test::DevsimProcess>> devices;
    for (int i = 0; i < count; ++i) {
        devices.push_back(std::make_unique<test::DevsimProcess>(
            kBin + "/quillon-devsim", std::vector<std::string>{"--baud", "115200", "--exit-after-finish"}));
        if (devices.back()->Path().empty()) return {};
    }
    std::vector<std::string> names;
    std::vector<std::unique_ptr<test::Ser2netProcess>> instances;
    for (int s = 0; s < servers; ++s) {
        std::vector<test::Ser2netProcess::Served> served;
        for (int i = s; i < count; i += servers) served.push_back({devices[i]->Path(), true});
        const std::string place =
            folder.Path("server" + std::to_string(instances.size()) + "-" + std::to_string(count));
        std::filesystem::create_directories(place);
        instances.push_back(std::make_unique<test::Ser2netProcess>(place, served, options));
        if (!instances.back()->Error().empty()) {
            std::printf("  %s\n", instances.back()->Error().c_str());
            return {};
        }
        for (std::size_t i = 0; i < served.size(); ++i) names.push_back(instances.back()->Name(i));
    }
    if (servers == 0)
        for (const auto& device : devices) names.push_back(device->Path());

    std::vector<std::string> arguments{"--quiet"};
    if (count > 1) arguments.push_back("--gang");
    for (const std::string& name : names) arguments.insert(arguments.end(), {"--port", name});
    arguments.push_back(image);
    std::vector<double> serverCpuBefore;
    for (const auto& instance : instances) serverCpuBefore.push_back(ProcessCpuSeconds(instance->Pid()));
    const auto run = test::RunProcess(kFlash, arguments, kLimitMs);
    if (run.ExitStatus != 0) {
        std::printf("  quillon-flash failed:\n%s%s\n", run.Out.c_str(), run.Err.c_str());
        return {};
    }
    Run result;
    result.Seconds = static_cast<double>(run.ElapsedMs) / 1000.0;
    result.FlashCpu = run.CpuSeconds;
    for (std::size_t i = 0; i < instances.size(); ++i)
        result.ServerCpu += ProcessCpuSeconds(instances[i]->Pid()) - serverCpuBefore[i];
    return result;
}

}  // namespace

int main()
{
    const test::TempFolder folder("quillon-network-bench");
    const auto made = test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", "65536", "--seed", "17"}, 10000);
    const std::string image = folder.Write("image.hex", made.Out);

    const Run local = Upgrade(folder, image, 1, 0);
    const Run network = Upgrade(folder, image, 1, 1);
    const Run charDelay = Upgrade(folder, image, 1, 1, {});
    const Run gang = Upgrade(folder, image, kGangSize, kServers);
    if (local.Seconds <= 0 || network.Seconds <= 0 || charDelay.Seconds <= 0 || gang.Seconds <= 0) return 1;

    std::printf("64 KiB on a modelled 115200 bit/s line, whole command:\n");
    std::printf("  one device, local terminal          %7.2f s\n", local.Seconds);
    std::printf("  one device, rfc2217:// on loopback  %7.2f s\n", network.Seconds);
    std::printf("  ratio network / local               %7.3f   (target 1.05 or less; ser2net with chardelay: false)\n",
                network.Seconds / local.Seconds);
    std::printf("  with ser2net's default chardelay    %7.2f s, ratio %.3f\n", charDelay.Seconds,
                charDelay.Seconds / local.Seconds);
    std::printf("  %d devices, %d ser2net, one --gang  %7.2f s\n", kGangSize, kServers, gang.Seconds);
    std::printf("  ratio gang / one alone (network)    %7.3f   (target 1.1 or less)\n", gang.Seconds / network.Seconds);
    std::printf("processor time of one upgrade:\n");
    std::printf("  quillon-flash, local terminal       %7.3f s\n", local.FlashCpu);
    std::printf("  quillon-flash, rfc2217://           %7.3f s\n", network.FlashCpu);
    std::printf("  quillon-flash, each of %d in a gang %7.3f s\n", kGangSize, gang.FlashCpu / kGangSize);
    std::printf("  ser2net serving one (its host)      %7.3f s\n", network.ServerCpu);
    std::printf("  ser2net, each of %d                 %7.3f s\n", kGangSize, gang.ServerCpu / kGangSize);
    const double perDevice = gang.FlashCpu / kGangSize;
    std::printf(
        "one station core drives about %.0f devices at once at 115200 bit/s over the network "
        "(%.2f s of upgrade / %.3f s of processor each, in a gang)\n",
        gang.Seconds / perDevice, gang.Seconds, perDevice);
    return 0;
}
