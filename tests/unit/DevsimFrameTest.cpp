// The checks the simulated device makes on a page frame before it writes the page:
// exactly a page frame long, upper-case hexadecimal digits only, a DataSum that matches.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/DevsimTestSupport.h"
#include "tools/devsim/PageFrame.h"

namespace quillon::test {
namespace {

// The frame of `data` with the two characters of data byte k written as `digits`. The
// byte is chosen as what a reader of any character as a digit would take `digits` for,
// so that the DataSum matches and only the digit check can refuse the frame.
std::string FrameWithDigits(std::vector<std::uint8_t> data, std::size_t k, std::uint8_t readAs,
                            const std::string& digits)
{
    data[k] = readAs;
    std::string text = PageTextFor(0x0012, data);
    text.replace(8 + 2 * k, 2, digits);
    return "X" + text + "Y";
}

std::string WithSumPlus(unsigned address, const std::vector<std::uint8_t>& data, unsigned more)
{
    std::string text = PageTextFor(address, data);
    unsigned sum = 0;
    for (const std::uint8_t byte : data) sum += byte;
    text.replace(4, 4, Hex2((sum + more) >> 8) + Hex2(sum + more));
    return "X" + text + "Y";
}

struct FrameCase {
    const char* Name;
    std::string Frame;
    bool Accepted;
};

void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << c.Name;
}

const std::string kText = PageTextFor(0x0012, PatternPage(1));

const FrameCase kFrameCases[] = {
    {"Good", FrameOf(0x0012), true},
    {"EveryDataByteFF", "X" + PageTextFor(0xFFFF, std::vector<std::uint8_t>(256, 0xFF)) + "Y", true},
    {"EveryDataByteZero", "X" + PageTextFor(0x0000, std::vector<std::uint8_t>(256, 0x00)) + "Y", true},
    {"OneCharacterShort", "X" + kText.substr(0, 519) + "Y", false},
    {"OneCharacterLong", "X" + kText + "0Y", false},
    {"OneByteLong", "X" + kText + "00Y", false},
    {"CommandLength", "X11Y", false},
    {"NoXFirst", "Z" + kText + "Y", false},
    {"NoYLast", "X" + kText + "Z", false},
    {"LowerCaseDigitInData", FrameWithDigits(PatternPage(1), 9, 0x1B, "aB"), false},
    {"LowerCaseDigitInAddress", "X00a2" + kText.substr(4) + "Y", false},
    {"LetterAfterF", FrameWithDigits(PatternPage(1), 0, 0x70, "G0"), false},
    {"CharacterAfter9", FrameWithDigits(PatternPage(1), 255, 0x3A, "0:"), false},
    {"CharacterBeforeA", FrameWithDigits(PatternPage(1), 100, 0x40, "0@"), false},
    {"SpaceForADigit", FrameWithDigits(PatternPage(1), 7, 0x20, "0 "), false},
    {"DataSumOneTooHigh", WithSumPlus(0x0012, PatternPage(1), 1), false},
    {"DataSumHighByteWrong", WithSumPlus(0x0012, PatternPage(1), 0x100), false},
};

class DevsimFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DevsimFrame, AcceptsOnlyAWellFormedFrame)
{
    EXPECT_EQ(devsim::DecodePageFrame(GetParam().Frame).has_value(), GetParam().Accepted);
}

INSTANTIATE_TEST_SUITE_P(Frames, DevsimFrame, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& tested) { return tested.param.Name; });

TEST(DevsimFrame, DecodesTheAddressAndTheData)
{
    const std::optional<devsim::ReceivedPage> page = devsim::DecodePageFrame(FrameOf(0xABCD, 3));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Address, 0xABCD);
    const std::vector<std::uint8_t> data(page->Data.begin(), page->Data.end());
    EXPECT_EQ(data, PatternPage(3));
}

}  // namespace
}  // namespace quillon::test
