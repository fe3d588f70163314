#pragma once
// The text of a page as the device takes it, built on its own terms for the tests to
// expect: the page address, the 16-bit sum of the data, then the 256 data bytes, all in
// upper-case hexadecimal.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/PageGeometry.h"

namespace quillon::test {

// Two upper-case hexadecimal digits of the value's low byte.
inline std::string Hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// The page's text: AddressHigh, AddressLow, DataSum high and low, the data (data shorter
// than a page is filled up with 0xFF, as the page model fills the last page).
inline std::string PageTextFor(unsigned address, std::vector<std::uint8_t> data)
{
    data.resize(kPageDataSize, 0xFF);
    unsigned sum = 0;
    for (const std::uint8_t byte : data) sum += byte;
    std::string text = Hex2(address >> 8) + Hex2(address) + Hex2(sum >> 8) + Hex2(sum);
    for (const std::uint8_t byte : data) text += Hex2(byte);
    return text;
}

// 256 data bytes in a pattern that differs with the seed.
inline std::vector<std::uint8_t> PatternPage(unsigned seed)
{
    std::vector<std::uint8_t> data(kPageDataSize);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(k * 7 + seed * 31);
    return data;
}

}  // namespace quillon::test
