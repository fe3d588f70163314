#pragma once
// Helpers shared by the tests of the simulated device: page frames as the tool writes
// them, and the device's options from a command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/devsim/Options.h"

namespace quillon::test {

// 256 data bytes in a pattern that differs with the seed.
inline std::vector<std::uint8_t> PatternPage(unsigned seed)
{
    std::vector<std::uint8_t> data(256);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(k * 7 + seed * 31);
    return data;
}

inline std::string Hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// The page text: AddressHigh, AddressLow, DataSum high and low, the data; upper-case hex.
inline std::string PageText(unsigned address, const std::vector<std::uint8_t>& data)
{
    unsigned sum = 0;
    for (const std::uint8_t byte : data) sum += byte;
    std::string text = Hex2(address >> 8) + Hex2(address) + Hex2(sum >> 8) + Hex2(sum);
    for (const std::uint8_t byte : data) text += Hex2(byte);
    return text;
}

// "X", the page text, "Y".
inline std::string FrameOf(unsigned address, unsigned seed = 1)
{
    return "X" + PageText(address, PatternPage(seed)) + "Y";
}

// The options of a command line (without the program's name) that must be accepted.
inline devsim::DevsimOptions OptionsOf(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"quillon-devsim"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const devsim::ParsedCommandLine parsed = devsim::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(parsed.Options) << parsed.Error;
    return parsed.Options.value_or(devsim::DevsimOptions{});
}

}  // namespace quillon::test
