// Measures loading and assembling HEX images: a generated 16 MiB image (read into memory
// and checked as the loader does, then cut into every one of its pages, and loaded as the
// dry run loads it, keeping the pages), and the largest image the load accepts (1 MiB)
// through the whole path. Prints MB/s of HEX text and of
// firmware, and the peak memory. Figures only, no assertions.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/HexLoader.h"
#include "image/HexText.h"
#include "image/HexWriter.h"
#include "image/PageAssembler.h"
#include "image/PageAssembly.h"
#include "tests/support/TempFolder.h"

using namespace quillon;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kMB = 1e6;

double MB(std::size_t bytes)
{
    return static_cast<double>(bytes) / kMB;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<std::uint8_t> Firmware(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < size; i += 4) {
        const auto word = static_cast<std::uint32_t>(random());
        for (std::size_t k = 0; k < 4 && i + k < size; ++k) data[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return data;
}

// Cuts the bytes into pages as the transfer does; returns the number of pages with data.
std::size_t CountPages(const std::vector<std::uint8_t>& bytes)
{
    std::size_t pages = 0;
    AssembleEveryPage(bytes.data(), bytes.data() + bytes.size(), [&](const PageAssembly& page) {
        if (page.PageHoldsData) ++pages;
        return true;
    });
    return pages;
}

const char* OutcomeName(HexFileLoad::Outcome outcome)
{
    switch (outcome) {
    case HexFileLoad::Outcome::Loaded:
        return "accepted";
    case HexFileLoad::Outcome::BadName:
        return "bad name";
    case HexFileLoad::Outcome::Missing:
        return "cannot be opened";
    case HexFileLoad::Outcome::Invalid:
        return "refused";
    }
    return "?";
}

void Rate(const char* what, double seconds, std::size_t textBytes, std::size_t firmwareBytes)
{
    std::printf("  %-28s %7.3f s  %8.1f MB/s of HEX text  %8.1f MB/s of firmware\n", what, seconds,
                MB(textBytes) / seconds, MB(firmwareBytes) / seconds);
}

void Measure(const char* title, const std::vector<std::uint8_t>& firmware, const std::string& text)
{
    std::printf("%s: %.1f MB of firmware, %.1f MB of HEX text\n", title, MB(firmware.size()), MB(text.size()));
    const test::TempFolder folder("quillon-hex-bench");
    const std::string file = folder.Write("image.hex", text);

    auto start = Clock::now();
    const HexFileLoad load = LoadHexFile(file);
    const double loadSeconds = Seconds(start);
    std::printf("  load: %s%s%s\n", OutcomeName(load.Result), load.Check.Refusal.empty() ? "" : " - ",
                load.Check.Refusal.c_str());
    Rate("read + check", loadSeconds, text.size(), firmware.size());

    start = Clock::now();
    const std::size_t pages = CountPages(load.Bytes);
    const double assembleSeconds = Seconds(start);
    Rate("assemble every page", assembleSeconds, text.size(), firmware.size());
    Rate("together", loadSeconds + assembleSeconds, text.size(), firmware.size());
    std::printf("  %zu pages assembled (%.1f us each)\n", pages, assembleSeconds * 1e6 / static_cast<double>(pages));

    // As the dry run loads: in blocks, checked and cut in one pass, the pages kept.
    start = Clock::now();
    const HexFileLoad kept = LoadHexFile(file, HexFileKeeps::Pages);
    Rate("read in blocks, pages kept", Seconds(start), text.size(), firmware.size());
    std::printf("  %zu pages kept, %s\n", kept.Pages.size(), OutcomeName(kept.Result));
}

}  // namespace

int main()
{
    {
        const std::vector<std::uint8_t> firmware = Firmware(16u << 20);
        const auto start = Clock::now();
        const std::string text = FormatIntelHex(0, firmware);
        std::printf("(generating the 16 MiB image's text took %.2f s)\n", Seconds(start));
        // Above 1 MiB the blocks are named by linear address records, whose page
        // addresses repeat every 64 KiB, so the load refuses this image; its pages are
        // still cut to measure the assembler.
        Measure("16 MiB image", firmware, text);
    }
    {
        const std::vector<std::uint8_t> firmware = Firmware(1u << 20);
        Measure("1 MiB image (the largest the device's page addresses hold)", firmware, FormatIntelHex(0, firmware));
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max RSS): %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
