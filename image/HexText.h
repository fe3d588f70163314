#pragma once
// Hexadecimal text as the system reads and writes it, and the lines of a HEX image.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillon {

// '0'-'9' give 0-9, 'A'-'F' give 10-15; any other character gives its own code, so a
// wrong digit is caught only by the record's checksum ('a' reads as 0x61).
std::uint8_t HexDigitValue(char c);

// Two characters, high nibble first, digits 0-9 and upper-case A-F.
void ByteToHex(std::uint8_t value, char* out);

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
constexpr std::size_t RecordLineLength(std::size_t count) { return kRecordDataColumn + 2 * count + 2; }

// Whether the record's checksum byte is the two's complement of the 8-bit sum of its
// count, offset, type and data bytes.
bool RecordChecksumMatches(std::string_view line, std::uint8_t count);

// Takes the line that starts at `pointer` and moves `pointer` to the next line. A line
// ends with CR, CR LF or LF; the last line may end with the end of the image. Never
// reads at or past `end`.
std::string_view TakeLine(const std::uint8_t*& pointer, const std::uint8_t* end);

}  // namespace quillon
