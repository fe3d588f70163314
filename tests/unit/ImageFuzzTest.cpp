// A smoke run of the image code over a few thousand generated, mutated and random HEX
// texts, each held in storage of exactly its size so that a read past the end shows up
// under the sanitizers or valgrind. Deterministic: the same texts on every run.
// Checked for every text: the check and the assembler end, never leave the image, keep
// their buffers' bounds and write only upper-case page text; for accepted images the
// check's figures match what the assembler produces; for images made from known data
// the pages are exactly that data.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/HexWriter.h"
#include "image/ImageCheck.h"
#include "tests/unit/ImageTestSupport.h"

namespace quillon::test {
namespace {

using Random = std::mt19937;

std::size_t Pick(Random& random, std::size_t below)
{
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
}

// Characters that matter to the reader: digits, record marks, line ends, near misses.
const std::string kAlphabet = [] {
    std::string alphabet = "0123456789ABCDEF0123456789ABCDEF::\r\n\r\nabcdefG /@\xFF";
    alphabet += '\0';
    return alphabet;
}();

struct Generated {
    std::string text;
    std::vector<std::uint8_t> data;
    std::uint16_t firstPage = 0;
};

// An image of known data inside one 64 KiB block, which the check must accept.
Generated ValidImage(Random& random)
{
    static const std::uint32_t uppers[] = {0x0000, 0x0001, 0x0010, 0x0100, 0x1234};
    static const char* const lineEnds[] = {"\r\n", "\r", "\n"};
    static const std::size_t recordSizes[] = {1, 2, 15, 16, 17, 20, 32, 64, 128, 200, 254, 255};
    const std::uint32_t upper = uppers[Pick(random, std::size(uppers))];
    const std::uint32_t page = static_cast<std::uint32_t>(Pick(random, 256));
    const std::size_t room = 0x10000 - page * 256;
    const std::size_t length = 1 + Pick(random, std::min<std::size_t>(room, 1500));
    Generated image;
    image.data.resize(length);
    for (auto& byte : image.data) byte = static_cast<std::uint8_t>(Pick(random, 256));
    const std::size_t recordSize = recordSizes[Pick(random, std::size(recordSizes))];
    image.text = FormatIntelHex(upper << 16 | page << 8, image.data, recordSize, lineEnds[Pick(random, 3)]);
    // Below 1 MiB the block is named by a segment record, whose page addresses follow the
    // data's; above, by a linear record, whose page address keeps bits 8-15 of its value.
    const std::uint32_t high = upper < 0x10 ? upper : (upper >> 8) & 0xFF;
    image.firstPage = static_cast<std::uint16_t>(high << 8 | page);
    return image;
}

std::string Mutate(std::string text, Random& random)
{
    const std::size_t mutations = 1 + Pick(random, 4);
    for (std::size_t m = 0; m < mutations; ++m) {
        const std::size_t at = text.empty() ? 0 : Pick(random, text.size());
        const char c = kAlphabet[Pick(random, kAlphabet.size())];
        switch (Pick(random, 7)) {
        case 0:  // change a character
            if (!text.empty()) text[at] = c;
            break;
        case 1:  // insert a few characters
            text.insert(at, std::string(1 + Pick(random, 3), c));
            break;
        case 2:  // delete a stretch
            text.erase(at, 1 + Pick(random, 60));
            break;
        case 3:  // cut the image short
            text.resize(at);
            break;
        case 4: {  // repeat a stretch, as a duplicated or overlapping record
            const std::string stretch = text.substr(at, 1 + Pick(random, 90));
            text.insert(Pick(random, text.size() + 1), stretch);
            break;
        }
        case 5:  // a count that claims up to 255 bytes
            if (text.size() > at + 2 && text[at] == ':') text[at + 1] = kAlphabet[Pick(random, 16)];
            break;
        default:  // a record start where none was
            text.insert(at, ":");
            break;
        }
    }
    return text;
}

std::string RandomText(Random& random)
{
    std::string text(Pick(random, 300), ' ');
    for (char& c : text) c = kAlphabet[Pick(random, kAlphabet.size())];
    if (Pick(random, 2) == 0) text.insert(0, ":");
    return text;
}

bool UpperCaseHex(const PageAssembly& s)
{
    for (char c : s.PageText)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

struct Outcome {
    std::vector<std::string> pages;
    bool checksumError = false;
};

// Assembles the image page by page until the end, checking the bounds after every call.
Outcome AssembleChecked(const ExactImage& image, const std::string& what)
{
    auto state = std::make_unique<PageAssembly>();
    PageAssembly& s = *state;
    image.LoadInto(s);
    Outcome outcome;
    // Every call but the last consumes at least one character.
    const std::size_t callLimit = image.size() + 2;
    for (std::size_t call = 0; call < callLimit && !s.EndOfImage; ++call) {
        AssemblePage(s);
        EXPECT_TRUE(s.ReadPointer >= image.begin() && s.ReadPointer <= image.end()) << what;
        EXPECT_TRUE(s.PageFill >= kPageHeaderSize && s.PageFill < kPageBufferSize) << what << ": " << s.PageFill;
        EXPECT_EQ(s.CarryCount, 0) << what;
        if (s.PageHoldsData) {
            EXPECT_TRUE(UpperCaseHex(s)) << what;
            outcome.pages.push_back(PageTextOf(s));
        }
    }
    EXPECT_TRUE(s.EndOfImage) << what << ": the assembler did not reach the end";
    outcome.checksumError = s.ChecksumError;
    return outcome;
}

// The check and the assembler agree on an image; returns whether it was accepted.
bool CheckAndAssemble(const std::string& text, const std::string& what)
{
    const ExactImage image(text);
    const ImageCheck check = CheckImage(image.begin(), image.end());
    const Outcome outcome = AssembleChecked(image, what);
    if (!check.Accepted) {
        EXPECT_EQ(check.Refusal.rfind("Invalid HEX file", 0), 0u) << what << ": " << check.Refusal;
        return false;
    }
    EXPECT_EQ(check.Refusal, "") << what;
    EXPECT_EQ(outcome.pages.size(), check.Pages) << what;
    EXPECT_GT(check.DataBytes, 0u) << what;
    EXPECT_LE(check.DataBytes, std::uint64_t{check.Pages} * kPageDataSize) << what;
    EXPECT_GT(check.DataBytes, std::uint64_t{check.Pages - 1} * kPageDataSize) << what;
    // An accepted image holds no record that the transfer would stop at.
    EXPECT_FALSE(outcome.checksumError) << what;
    // Its pages go to page addresses that follow on by one.
    for (std::size_t i = 1; i < outcome.pages.size(); ++i)
        EXPECT_EQ(std::stoul(outcome.pages[i].substr(0, 4), nullptr, 16),
                  std::stoul(outcome.pages[i - 1].substr(0, 4), nullptr, 16) + 1)
            << what << ": page " << i;
    return true;
}

TEST(ImageFuzz, GeneratedMutatedAndRandomTextsStayInBoundsAndAgree)
{
    Random random(20240611);
    std::size_t accepted = 0;
    std::size_t refused = 0;
    for (int round = 0; round < 600; ++round) {
        const Generated image = ValidImage(random);
        const std::string what = "image " + std::to_string(round);

        // Known data: the pages are that data, page after page, 0xFF after its end.
        const ExactImage exact(image.text);
        const ImageCheck check = CheckImage(exact.begin(), exact.end());
        ASSERT_TRUE(check.Accepted) << what << ": " << check.Refusal;
        std::vector<std::string> expected;
        for (std::size_t at = 0; at < image.data.size(); at += kPageDataSize) {
            const std::size_t to = std::min(image.data.size(), at + kPageDataSize);
            expected.push_back(PageTextFor(static_cast<std::uint16_t>(image.firstPage + at / kPageDataSize),
                                           {image.data.begin() + static_cast<std::ptrdiff_t>(at),
                                            image.data.begin() + static_cast<std::ptrdiff_t>(to)}));
        }
        const Outcome outcome = AssembleChecked(exact, what);
        ASSERT_EQ(outcome.pages, expected) << what;
        EXPECT_EQ(check.Pages, expected.size()) << what;
        EXPECT_FALSE(outcome.checksumError) << what;

        // Damaged copies of it.
        for (int copy = 0; copy < 4; ++copy)
            (CheckAndAssemble(Mutate(image.text, random), what + " mutation " + std::to_string(copy)) ? accepted
                                                                                                      : refused)++;
        // Text with no plan at all.
        (CheckAndAssemble(RandomText(random), what + " random") ? accepted : refused)++;
        if (::testing::Test::HasFailure()) break;
    }
    // Both kinds of outcome must have been exercised for the run to mean anything.
    EXPECT_GT(accepted, 100u);
    EXPECT_GT(refused, 500u);
}

}  // namespace
}  // namespace quillon::test
