// quillon-hexgen: writes a firmware image of made-up bytes as Intel HEX on stdout, for
// tests, benchmarks and demonstrations.
//   quillon-hexgen [--bytes N] [--address A] [--record R] [--seed S] [--lf]
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "image/HexWriter.h"

namespace {

bool ParseNumber(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10.
    value = std::strtoull(text, &end, 0);
    // Refuses text without digits and text with a tail, such as "12k".
    return end != text && *end == '\0';
}

int Usage()
{
    std::cerr << "usage: quillon-hexgen [--bytes N] [--address A] [--record R (1-255)] [--seed S] [--lf]\n";
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    unsigned long long bytes = 4096, address = 0, record = 16, seed = 1;
    bool lineFeedOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--lf") {
            lineFeedOnly = true;
            continue;
        }
        // Every option but --lf takes a value, so a last argument without one ends in the usage
        // text.
        if (i + 1 >= argc) return Usage();
        unsigned long long* target = option == "--bytes"     ? &bytes
                                     : option == "--address" ? &address
                                     : option == "--record"  ? &record
                                     : option == "--seed"    ? &seed
                                                             : nullptr;
        // The increment steps over the value, and happens only for a known option.
        if (!target || !ParseNumber(argv[++i], *target)) return Usage();
    }
    // An Intel HEX record holds its length in one byte, hence 255; the address must fit the 32-bit
    // cast below.
    if (record < 1 || record > 255 || address > 0xFFFFFFFFull) return Usage();

    // The standard fixes this generator's sequence, so equal seeds give equal images everywhere.
    // Only the low 32 bits of the seed count.
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    std::vector<std::uint8_t> data(bytes);
    // One draw per byte: with the same seed, a longer image begins with the bytes of a shorter
    // one.
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    std::cout << quillon::FormatIntelHex(static_cast<std::uint32_t>(address), data, record,
                                         lineFeedOnly ? "\n" : "\r\n");
    return std::cout ? 0 : 1;
}
