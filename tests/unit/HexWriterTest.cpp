// Images written by the HEX writer load, and above 64 KiB their pages are sent to page
// addresses that follow the data's addresses.
#include <gtest/gtest.h>

#include <memory>

#include "image/HexWriter.h"
#include "image/ImageCheck.h"
#include "image/PageAssembler.h"
#include "image/PageAssembly.h"

namespace quillon {
namespace {

// Formats generated images as Intel HEX, runs them through the load check and the page assembler,
// and compares one short image with its exact text. This helper collects the addresses of the
// pages that hold data, in assembly order, for the first test to compare one by one.
std::vector<std::uint16_t> PageAddresses(const std::string& hex)
{
    const auto* begin = reinterpret_cast<const std::uint8_t*>(hex.data());
    std::vector<std::uint16_t> addresses;
    AssembleEveryPage(begin, begin + hex.size(), [&](const PageAssembly& page) {
        if (page.PageHoldsData) addresses.push_back(page.LastPageAddress);
        return true;
    });
    return addresses;
}

TEST(HexWriter, ImagesUpTo1MiBLoadWithPageAddressesThatFollowTheData)
{
    struct Case {
        std::uint32_t address;
        std::size_t bytes;
    };
    // Starts and sizes are multiples of 256, so bytes / 256 is the exact page count; 512 bytes at
    // 0x1FF00 give pages 01FF and 0200.
    for (const Case c : {Case{0, 200 * 1024}, Case{0x0F0000, 64 * 1024}, Case{0x1FF00, 512}}) {
        const std::string hex = FormatIntelHex(c.address, std::vector<std::uint8_t>(c.bytes, 0x5A), 32);
        const auto begin = reinterpret_cast<const std::uint8_t*>(hex.data());
        const ImageCheck check = CheckImage(begin, begin + hex.size());
        ASSERT_TRUE(check.Accepted) << check.Refusal;
        const auto addresses = PageAddresses(hex);
        ASSERT_EQ(addresses.size(), c.bytes / 256);
        for (std::size_t i = 0; i < addresses.size(); ++i)
            ASSERT_EQ(addresses[i], c.address / 256 + i) << "page " << i << " of the image at " << c.address;
    }
}

TEST(HexWriter, RecordsCarryTheirChecksumsAndNeverCrossA64KiBBoundary)
{
    // Only 8 bytes fit before 0x10000, so the first record stops short of 16 and the last two
    // bytes follow segment 1000 at offset 0.
    const std::string hex = FormatIntelHex(0xFFF8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 16, "\n");
    EXPECT_EQ(hex,
              ":08FFF8000102030405060708DD\n"
              ":020000021000EC\n"
              ":02000000090AEB\n"
              ":00000001FF\n");
}

}  // namespace
}  // namespace quillon
