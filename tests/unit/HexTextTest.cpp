// The digit routines and the reading of record fields and lines: how every character
// decodes (a non-digit is not an error, only the checksum can catch it), that the text
// the system writes is upper-case, and how an image splits into lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/HexText.h"

namespace quillon {
namespace {

TEST(HexDigitValue, DigitsAndUpperCaseLettersGiveTheirValueAnyOtherCharacterItsOwnCode)
{
    struct Case {
        char c;
        int value;
    };
    const Case cases[] = {
        {'0', 0},    {'9', 9},    {'A', 10},   {'F', 15},   {'a', 0x61}, {'f', 0x66},  {'G', 0x47},
        {'/', 0x2F}, {':', 0x3A}, {'@', 0x40}, {' ', 0x20}, {'\0', 0},   {'\r', 0x0D},
    };
    for (const Case& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << "character 0x" << std::hex << int(c.c);
    // A byte above 0x7F keeps its code as an unsigned byte.
    EXPECT_EQ(HexDigitValue(static_cast<char>(0xC8)), 0xC8);
}

TEST(ByteToHex, EveryByteIsTwoUpperCaseDigitsAndDecodesBack)
{
    for (int value = 0; value < 256; ++value) {
        char text[2];
        ByteToHex(static_cast<std::uint8_t>(value), text);
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", value);
        ASSERT_EQ(std::string(text, 2), expected);
        ASSERT_EQ(DecodeByte(std::string_view(text, 2), 0), value);
    }
}

TEST(FieldDecoding, NonDigitsAreCombinedByTheFieldRule)
{
    struct Case {
        const char* text;
        int byte;  // DecodeByte at 0
    };
    // 'G' is 0x47, whose high nibble is shifted out; of the second character only the
    // low nibble counts.
    const Case bytes[] = {{"AB", 0xAB}, {"ab", 0x12}, {"cd", 0x34}, {"ef", 0x56},
                          {"01", 0x01}, {"G0", 0x70}, {"0g", 0x07}, {"::", 0xAA}};
    for (const Case& c : bytes) EXPECT_EQ(DecodeByte(c.text, 0), c.byte) << c.text;

    EXPECT_EQ(DecodeOffset("1234", 0), 0x1234);
    EXPECT_EQ(DecodeOffset("abcd", 0), 0x7634);
    EXPECT_EQ(DecodeWide("1234", 0), 0x1234u);
    EXPECT_EQ(DecodeWide("abcd", 0), 0x67634u);  // kept in 32 bits, not masked
}

TEST(FieldDecoding, APositionPastTheEndOfTheLineReadsAsZero)
{
    EXPECT_EQ(DecodeByte(":1", 1), 0x10);
    EXPECT_EQ(DecodeByte(":", 1), 0x00);
    EXPECT_EQ(DecodeOffset(":12", 1), 0x1200);
    EXPECT_EQ(DecodeWide("", 0), 0u);
}

TEST(RecordChecksum, MatchesOnlyTheTwosComplementOfTheSum)
{
    EXPECT_TRUE(RecordChecksumMatches(":04000000ABCDEF0194", 4));
    EXPECT_TRUE(RecordChecksumMatches(":00000001FF", 0));
    EXPECT_TRUE(RecordChecksumMatches(":020000040001F9", 2));
    EXPECT_FALSE(RecordChecksumMatches(":04000000ABCDEF0195", 4));
    // The same bytes in lower case decode as 12 34 56 01 and fail.
    EXPECT_FALSE(RecordChecksumMatches(":04000000abcdef0194", 4));
    // The checksum is read where the count puts it, not at the end of the line.
    EXPECT_TRUE(RecordChecksumMatches(":04000000ABCDEF0194XYZ", 4));
    // A line cut short of its checksum reads the missing characters as zeros.
    EXPECT_FALSE(RecordChecksumMatches(":04000000ABCD", 4));
}

std::vector<std::string> Lines(const std::string& image)
{
    const auto* pointer = reinterpret_cast<const std::uint8_t*>(image.data());
    const auto* end = pointer + image.size();
    std::vector<std::string> lines;
    while (pointer < end) {
        const auto* before = pointer;
        lines.emplace_back(TakeLine(pointer, end));
        EXPECT_GT(pointer, before) << "no progress";
        EXPECT_LE(pointer, end);
    }
    return lines;
}

TEST(TakeLine, SplitsOnCrCrLfAndLfAloneAndReadsALastLineUpToTheEnd)
{
    struct Case {
        std::string image;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb", {"a", "", "b"}},  // an empty line stays a line of its own
        {"a\r\r\nb", {"a", "", "b"}},    // CR then CR LF
        {"a\n\rb", {"a", "", "b"}},      // LF then CR: two line ends
        {"a\r\n\n", {"a", ""}},          // a second LF after CR LF
        {"\r", {""}},
        {"abc", {"abc"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.image), c.lines) << testing::PrintToString(c.image);
}

TEST(TakeLine, AtTheEndReturnsAnEmptyLineAndStays)
{
    const std::string image = "x";
    const auto* end = reinterpret_cast<const std::uint8_t*>(image.data()) + image.size();
    const auto* pointer = end;
    EXPECT_EQ(TakeLine(pointer, end), "");
    EXPECT_EQ(pointer, end);
}

}  // namespace
}  // namespace quillon
