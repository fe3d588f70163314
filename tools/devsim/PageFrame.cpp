/*
 * Turns the text of one page frame into an address and data bytes, or into nothing when a check
 * fails. Length and end marks come first, then the digits, then the sum; each check relies on
 * those before it.
 */
#include "tools/devsim/PageFrame.h"

#include <algorithm>

#include "image/HexText.h"

namespace quillon::devsim {
namespace {

bool IsUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Both characters must have passed IsUpperHexDigit. "3F" gives 3 << 4 | 15 = 63.
std::uint8_t ByteAt(std::string_view text, std::size_t at)
{
    return static_cast<std::uint8_t>(HexDigitValue(text[at]) << 4 | HexDigitValue(text[at + 1]));
}

}  // namespace

std::optional<ReceivedPage> DecodePageFrame(std::string_view frame)
{
    using namespace protocol;
    if (frame.size() != kPageFrameLength || frame.front() != kFrameStart || frame.back() != kFrameEnd) {
        return std::nullopt;
    }
    const std::string_view text = frame.substr(1, kPageTextSize);
    if (!std::all_of(text.begin(), text.end(), IsUpperHexDigit)) return std::nullopt;

    // Page text: AddressHigh, AddressLow, DataSum (high byte first), then the data.
    ReceivedPage page{};
    page.Address = static_cast<std::uint16_t>(ByteAt(text, 0) << 8 | ByteAt(text, 2));
    const unsigned sentSum = static_cast<unsigned>(ByteAt(text, 4)) << 8 | ByteAt(text, 6);
    constexpr std::size_t kDataColumn = 2 * kPageHeaderSize;
    // A page of 256 bytes adds up to at most 256 * 255 = 65280, so the full sum always fits the
    // two bytes of DataSum.
    unsigned sum = 0;
    for (std::size_t k = 0; k < kPageDataSize; ++k) {
        page.Data[k] = ByteAt(text, kDataColumn + 2 * k);
        sum += page.Data[k];
    }
    if (sum != sentSum) return std::nullopt;
    return page;
}

}  // namespace quillon::devsim
