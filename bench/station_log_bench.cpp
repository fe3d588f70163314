// Measures the station's log (--log): the time one record takes to be appended and
// flushed to the disk (what a station's loop waits for at the end of each device), on the
// disk of the system's temporary folder and, as the reference without a disk, on /dev/shm;
// and the time a station started again takes to read back a long log and count its
// devices. Figures only, no assertions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/RunRecord.h"
#include "flash/StationLog.h"
#include "flash/StationTotals.h"
#include "tests/support/TempFolder.h"

using namespace quillon;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A device's record as the station writes it: a done upgrade of 256 pages.
nlohmann::json TypicalRecord(unsigned n)
{
    RunRecord record;
    record.Outcome = "done";
    record.Status = 0;
    record.Message = "the device on /dev/ttyUSB0 took all 256 pages and the finish command";
    record.Port = "/dev/ttyUSB0";
    record.PortById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0";
    record.UsbSerial = "A1B2C3D4";
    record.BootVersion = "1.07";
    record.File = "/home/line/firmware/product-4711-v2.3.hex";
    record.Sha256 = std::string(64, 'a');
    record.StartedAt = 1715938867.25 + n * 20;
    record.EndedAt = record.StartedAt + 13.5;
    record.Figures.PagesSent = record.Figures.Pages = 256;
    record.Figures.BytesSent = record.Figures.Bytes = 65536;
    record.Figures.Seconds = 13.5;
    return RecordObject(record);
}

struct Spread {
    double Median = 0;
    double P95 = 0;
    double Max = 0;
};

Spread SpreadOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}

// Appends `count` records to a new log in `folder`; the time of each append.
std::vector<double> Appends(const std::filesystem::path& folder, unsigned count)
{
    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open((folder / "line.jsonl").string(), error);
    if (!log) {
        std::fprintf(stderr, "station_log_bench: %s\n", error.c_str());
        std::exit(1);
    }
    std::vector<double> ms;
    for (unsigned n = 0; n < count; ++n) {
        const nlohmann::json record = TypicalRecord(n);
        const auto start = Clock::now();
        if (!log->Append(record, error)) {
            std::fprintf(stderr, "station_log_bench: %s\n", error.c_str());
            std::exit(1);
        }
        ms.push_back(MsSince(start));
    }
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    const unsigned appends = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 300;
    const unsigned longLog = 10000;
    std::printf("one record (%zu bytes) appended and flushed to the disk, %u times:\n",
                TypicalRecord(0).dump().size() + 1, appends);
    test::TempFolder disk("quillon-station-log-bench");
    const Spread onDisk = SpreadOf(Appends(disk.Path(), appends));
    std::printf("  %-34s median %7.3f ms  p95 %7.3f ms  max %7.3f ms\n",
                (disk.Path().parent_path().string() + " (a disk)").c_str(), onDisk.Median, onDisk.P95, onDisk.Max);
    if (std::filesystem::is_directory("/dev/shm")) {
        const std::filesystem::path shm = std::filesystem::path("/dev/shm") / disk.Path().filename();
        std::filesystem::create_directory(shm);
        const Spread inMemory = SpreadOf(Appends(shm, appends));
        std::filesystem::remove_all(shm);
        std::printf("  %-34s median %7.3f ms  p95 %7.3f ms  max %7.3f ms\n", "/dev/shm (no disk: the reference)",
                    inMemory.Median, inMemory.P95, inMemory.Max);
        std::printf("  the disk's flush: %.1f times the reference's median\n", onDisk.Median / inMemory.Median);
    }

    // A long log read back as a station started again reads it.
    const std::string path = disk.Path("long.jsonl");
    {
        std::string text;
        for (unsigned n = 0; n < longLog; ++n) text += TypicalRecord(n).dump() + "\n";
        disk.Write("long.jsonl", text);
    }
    const auto start = Clock::now();
    const StationLogRead read = ReadStationLog(path);
    const double readMs = MsSince(start);
    const auto counting = Clock::now();
    const StationTotals totals = TotalsOf(read.Records);
    const double countMs = MsSince(counting);
    std::printf("a log of %zu records (%.1f MB) read back in %.0f ms, its devices (%zu) counted in %.1f ms\n",
                read.Records.size(), static_cast<double>(std::filesystem::file_size(path)) / 1e6, readMs,
                totals.Devices(), countMs);
    return 0;
}
