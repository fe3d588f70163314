#pragma once
// Hexadecimal text as the system reads and writes it, and the lines of a HEX image.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// '0'-'9' give 0-9, 'A'-'F' give 10-15; any other character gives its own code, so a
// wrong digit is caught only by the record's checksum ('a' reads as 0x61).
std::uint8_t HexDigitValue(char c);

// The two characters of every byte, "00" to "FF".
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t value = 0; value < pairs.size(); ++value)
        pairs[value] = {kDigits[value >> 4], kDigits[value & 0xF]};
    return pairs;
}();

// Two characters, high nibble first, digits 0-9 and upper-case A-F.
inline void ByteToHex(std::uint8_t value, char* out)
{
    out[0] = kHexPairs[value][0];
    out[1] = kHexPairs[value][1];
}

// What the check reads a digit by: the value of '0'-'9' and 'A'-'F', and kNotUpperDigit for
// every other character, lower-case letters too.
inline constexpr std::uint8_t kNotUpperDigit = 0x10;
inline constexpr std::array<std::uint8_t, 256> kUpperDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t c = 0; c < values.size(); ++c)
        values[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                    : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                           : kNotUpperDigit;
    return values;
}();
inline std::uint8_t UpperDigitValue(char c)
{
    return kUpperDigitValues[static_cast<unsigned char>(c)];
}

// Fields of a record line, decoded from fixed positions with HexDigitValue. A position
// past the end of the line reads as a NUL character (value 0).
std::uint8_t DecodeByte(std::string_view line, std::size_t at);
std::uint16_t DecodeOffset(std::string_view line, std::size_t at);
// The value of an extended-address record: the four digits kept in 32 bits, unmasked.
std::uint32_t DecodeWide(std::string_view line, std::size_t at);

// The record types of the Intel HEX format.
enum RecordType : std::uint8_t {
    kDataRecord = 0x00,
    kEndOfFileRecord = 0x01,
    kExtendedSegmentAddress = 0x02,
    kStartSegmentAddress = 0x03,
    kExtendedLinearAddress = 0x04,
    kStartLinearAddress = 0x05,
};

// Characters of a record line before its data: ':', count, offset, type.
inline constexpr std::size_t kRecordDataColumn = 9;
// The shortest line a record of n data bytes needs: 11 + 2n characters.
constexpr std::size_t RecordLineLength(std::size_t count)
{
    return kRecordDataColumn + 2 * count + 2;
}

// Whether the record's checksum byte is the two's complement of the 8-bit sum of its
// count, offset, type and data bytes.
bool RecordChecksumMatches(std::string_view line, std::uint8_t count);

// One record line read through its fixed columns: what both the load check and the page
// assembler see of a record. Fields are decoded with HexDigitValue; a column past the end
// of the line reads as a NUL character, so a short line never makes a read go past it.
struct HexRecord {
    std::string_view Line;
    std::uint8_t Count = 0;
    std::uint16_t Offset = 0;
    std::uint8_t Type = 0;
    // The line is long enough for the data and checksum its count announces.
    bool Complete = false;
    bool ChecksumMatches = false;

    // Data byte k (from 0).
    std::uint8_t DataByte(std::size_t k) const { return DecodeByte(Line, kRecordDataColumn + 2 * k); }
    // The four digits at the start of the data: the value of an extended-address record,
    // kept in 32 bits, unmasked.
    std::uint32_t AddressValue() const { return DecodeWide(Line, kRecordDataColumn); }
};

// The record of a line that starts with ':'; nothing for any other line (empty lines and
// text between records are no records).
std::optional<HexRecord> ReadRecord(std::string_view line);

// Upper-case hexadecimal, at least `digits` digits ("0610", "10000").
std::string FormatHex(std::uint64_t value, int digits = 4);

// Takes the line that starts at `pointer` and moves `pointer` to the next line. A line
// ends with CR, CR LF or LF; the last line may end with the end of the image. Never
// reads at or past `end`.
std::string_view TakeLine(const std::uint8_t*& pointer, const std::uint8_t* end);

}  // namespace quillon
