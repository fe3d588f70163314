#include "image/HexText.h"

namespace quillon {

namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';

std::uint32_t Digit(std::string_view line, std::size_t at)
{
    return HexDigitValue(at < line.size() ? line[at] : '\0');
}
}  // namespace

std::uint8_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return static_cast<std::uint8_t>(c);
}

std::uint8_t DecodeByte(std::string_view line, std::size_t at)
{
    // A wrong high digit loses its upper bits to the last mask: "a1" gives 0x611, then 0x11.
    return static_cast<std::uint8_t>(((Digit(line, at) << 4) | (Digit(line, at + 1) & 0x0Fu)) & 0xFFu);
}

std::uint32_t DecodeWide(std::string_view line, std::size_t at)
{
    // Only the last digit is masked, so a wrong one before it can reach past 16 bits: "a000" gives
    // 0x61000.
    return (Digit(line, at) << 12) | (Digit(line, at + 1) << 8) | (Digit(line, at + 2) << 4) |
           (Digit(line, at + 3) & 0x0Fu);
}

std::uint16_t DecodeOffset(std::string_view line, std::size_t at)
{
    return static_cast<std::uint16_t>(DecodeWide(line, at) & 0xFFFFu);
}

// Missing columns read as 0, so ":00000000" matches with no checksum at all; Complete tells that
// case apart.
bool RecordChecksumMatches(std::string_view line, std::uint8_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t pair = 0; pair < count + 4u; ++pair)
        sum = static_cast<std::uint8_t>(sum + DecodeByte(line, 1 + 2 * pair));
    return DecodeByte(line, kRecordDataColumn + 2u * count) == static_cast<std::uint8_t>(-sum);
}

std::optional<HexRecord> ReadRecord(std::string_view line)
{
    if (line.empty() || line[0] != ':') return std::nullopt;
    HexRecord record;
    // A view, not a copy: the text must outlive the record.
    record.Line = line;
    record.Count = DecodeByte(line, 1);
    record.Offset = DecodeOffset(line, 3);
    record.Type = DecodeByte(line, 7);
    record.Complete = line.size() >= RecordLineLength(record.Count);
    record.ChecksumMatches = RecordChecksumMatches(line, record.Count);
    return record;
}

std::string FormatHex(std::uint64_t value, int digits)
{
    std::string text;
    // Runs once even for 0, which gives "00". 0x10000 builds "010000", and its leading zero is
    // then dropped, as four digits are enough.
    do {
        char pair[2];
        ByteToHex(static_cast<std::uint8_t>(value & 0xFFu), pair);
        text.insert(0, pair, 2);
        value >>= 8;
    } while (value != 0);
    while (text.size() > 1 && static_cast<int>(text.size()) > digits && text[0] == '0') text.erase(0, 1);
    while (static_cast<int>(text.size()) < digits) text.insert(0, 1, '0');
    return text;
}

std::string_view TakeLine(const std::uint8_t*& pointer, const std::uint8_t* end)
{
    const std::uint8_t* start = pointer;
    const std::uint8_t* stop = start;
    while (stop < end && *stop != kCR && *stop != kLF) ++stop;
    pointer = stop;
    // CR LF is taken as one line end, so it adds no empty line to a caller's line count.
    if (pointer < end && *pointer == kCR) ++pointer;
    if (pointer < end && *pointer == kLF) ++pointer;
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(stop - start)};
}

}  // namespace quillon
