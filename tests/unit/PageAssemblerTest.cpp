// Cutting a HEX image into pages: the page text with its address and sum, the carry of
// a record's bytes into the next page, the 0xFF filler of the last page, the page
// address from the extended-address records, checksum errors, and the line ends and
// record lengths that all give the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image/HexText.h"
#include "image/HexWriter.h"
#include "image/PageAssembler.h"
#include "tests/unit/ImageTestSupport.h"

namespace quillon::test {
namespace {

std::string Record(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& data = {})
{
    return FormatRecord(type, offset, data.data(), data.size());
}

const std::string kEndOfFile = ":00000001FF";

// Data records of `size` bytes from the offset on, one line each.
std::vector<std::string> DataRecords(std::uint16_t offset, const std::vector<std::uint8_t>& data, std::size_t size)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < data.size(); at += size) {
        const std::size_t count = std::min(size, data.size() - at);
        lines.push_back(FormatRecord(kDataRecord, static_cast<std::uint16_t>(offset + at), &data[at], count));
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n")
{
    std::string text;
    for (const std::string& line : lines) text += line + lineEnd;
    return text;
}

// Changes the last digit of the record's checksum.
std::string WithWrongChecksum(std::string line)
{
    line.back() = line.back() == '0' ? '1' : '0';
    return line;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

struct PageAssembler : ::testing::Test {
    std::unique_ptr<PageAssembly> owned = std::make_unique<PageAssembly>();
    PageAssembly& s = *owned;
    std::unique_ptr<ExactImage> image;

    void Load(const std::string& text)
    {
        image = std::make_unique<ExactImage>(text);
        image->LoadInto(s);
    }
};

// 20 records of 16 bytes at 0x0000 ... 0x0130 counting up from 00, then the end-of-file record.
std::vector<std::string> TwoPageLines()
{
    std::vector<std::string> lines = DataRecords(0x0000, CountingBytes(320), 16);
    lines.push_back(kEndOfFile);
    return lines;
}

TEST_F(PageAssembler, TwoPagesFromOneFile)
{
    Load(Join(TwoPageLines()));
    const std::size_t lineLength = 43 + 2;

    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s).substr(0, 8), "00007F80");
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0000, CountingBytes(256)));
    EXPECT_TRUE(s.PageHoldsData);
    EXPECT_FALSE(s.EndOfImage);
    EXPECT_EQ(s.PageFill, 4);
    EXPECT_EQ(s.ReadPointer, image->begin() + 16 * lineLength);  // only the lines this page needed

    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s).substr(0, 8), "0001C720");
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0001, CountingBytes(64)));
    EXPECT_TRUE(s.PageHoldsData);
    EXPECT_TRUE(s.EndOfImage);
    EXPECT_EQ(s.PageFill, 4);
    EXPECT_EQ(s.ReadPointer, image->end());
    EXPECT_FALSE(s.ChecksumError);
}

TEST_F(PageAssembler, AWrongChecksumIsRecordedAndThePageIsBuiltAllTheSame)
{
    std::vector<std::string> lines = TwoPageLines();
    lines[2] = WithWrongChecksum(lines[2]);
    Load(Join(lines));

    AssemblePage(s);
    EXPECT_TRUE(s.ChecksumError);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0000, CountingBytes(256)));
    AssemblePage(s);
    EXPECT_TRUE(s.ChecksumError) << "stays set";
}

TEST_F(PageAssembler, ARecordThatCompletesAPageCarriesItsRestIntoTheNext)
{
    // 8 bytes at 0x0000, then 16-byte records from 0x0008: the one at 0x00F8 completes
    // the first page and carries 8 bytes.
    const std::vector<std::uint8_t> data = NonRepeatingBytes(312, 0x40);
    std::vector<std::string> lines = DataRecords(0x0000, Slice(data, 0, 8), 8);
    for (const std::string& line : DataRecords(0x0008, Slice(data, 8, data.size()), 16)) lines.push_back(line);
    lines.push_back(kEndOfFile);
    Load(Join(lines));

    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0000, Slice(data, 0, 256)));
    EXPECT_EQ(s.PageFill, 12);
    EXPECT_EQ(s.CarryCount, 0);
    EXPECT_EQ(Slice(std::vector<std::uint8_t>(s.PageBuffer.begin(), s.PageBuffer.end()), 4, 12), Slice(data, 256, 264));

    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0001, Slice(data, 256, 312)));
    EXPECT_TRUE(s.EndOfImage);
}

// The same data gives the same pages whatever the length of its records, from 1 to the
// 255 bytes the format allows (a 255-byte record can carry 254 bytes into the next page).
struct RecordLengths : PageAssembler, ::testing::WithParamInterface<std::size_t> {};

TEST_P(RecordLengths, GiveTheSamePages)
{
    const std::size_t recordSize = GetParam();
    for (std::size_t length : {1000u, 768u, 260u, 3u}) {
        const std::vector<std::uint8_t> data = NonRepeatingBytes(length, 0x11);
        std::vector<std::string> lines = DataRecords(0x0300, data, recordSize);
        lines.push_back(kEndOfFile);
        *owned = PageAssembly{};
        Load(Join(lines));

        std::vector<std::string> expected;
        for (std::size_t at = 0; at < length; at += kPageDataSize)
            expected.push_back(PageTextFor(static_cast<std::uint16_t>(0x0003 + (at >> 8)),
                                           Slice(data, at, std::min(length, at + kPageDataSize))));
        EXPECT_EQ(AssembleAll(s), expected) << length << " bytes in records of " << recordSize;
        EXPECT_TRUE(s.EndOfImage);
        EXPECT_FALSE(s.ChecksumError);
    }
}

INSTANTIATE_TEST_SUITE_P(PageAssembler, RecordLengths, ::testing::Values(1, 16, 17, 20, 32, 100, 254, 255));

TEST_F(PageAssembler, ARecordOfTwentyBytesIsALineOfFiftyOneCharacters)
{
    const std::vector<std::string> lines = DataRecords(0x0000, CountingBytes(20), 20);
    ASSERT_EQ(lines[0].size(), 51u);
    Load(Join({lines[0], kEndOfFile}));
    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0000, CountingBytes(20)));
}

TEST_F(PageAssembler, LowerCaseDigitsDecodeByTheFieldRuleAndFailTheChecksum)
{
    Load(Join({":04000000ABCDEF0194", kEndOfFile}));
    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0000, {0xAB, 0xCD, 0xEF, 0x01}));
    EXPECT_FALSE(s.ChecksumError);

    *owned = PageAssembly{};
    Load(Join({":04000000abcdef0194", kEndOfFile}));
    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0000, {0x12, 0x34, 0x56, 0x01}));
    EXPECT_TRUE(s.ChecksumError);
}

// The page address for the latest extended-address record, with data at offsets 0x0500 on.
struct AddressCase {
    const char* record;  // the extended-address record, or "" for none
    std::uint32_t extendedAddress;
    std::uint16_t pageAddress;
};

// Printed by its record (gtest would otherwise print the struct's padding bytes).
void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << (*c.record ? c.record : "no record");
}

struct ExtendedAddresses : PageAssembler, ::testing::WithParamInterface<AddressCase> {};

TEST_P(ExtendedAddresses, GiveThePageAddress)
{
    const AddressCase& c = GetParam();
    std::vector<std::string> lines;
    if (*c.record) lines.push_back(c.record);
    for (const std::string& line : DataRecords(0x0500, CountingBytes(256), 16)) lines.push_back(line);
    lines.push_back(kEndOfFile);
    Load(Join(lines));

    AssemblePage(s);
    EXPECT_EQ(s.ExtendedAddress, c.extendedAddress);
    EXPECT_EQ(PageTextOf(s).substr(0, 4), PageTextFor(c.pageAddress, {}).substr(0, 4));
    EXPECT_FALSE(s.ChecksumError);
}

INSTANTIATE_TEST_SUITE_P(
    PageAssembly, ExtendedAddresses,
    ::testing::Values(AddressCase{"", 0x0000, 0x0005}, AddressCase{":020000021000EC", 0x0100, 0x0105},
                      AddressCase{":020000021234B6", 0x0100, 0x0105}, AddressCase{":020000022000DC", 0x0200, 0x0205},
                      AddressCase{":020000040001F9", 0x0001, 0x0005}, AddressCase{":020000040100F9", 0x0100, 0x0105},
                      AddressCase{":020000040800F2", 0x0800, 0x0805}));

TEST_F(PageAssembler, AnExtendedAddressRecordWithAWrongChecksumStillTakesEffect)
{
    std::vector<std::string> lines = {WithWrongChecksum(":020000040100F9")};
    for (const std::string& line : DataRecords(0x0000, CountingBytes(256), 16)) lines.push_back(line);
    lines.push_back(kEndOfFile);
    Load(Join(lines));
    AssemblePage(s);
    EXPECT_TRUE(s.ChecksumError);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0100, CountingBytes(256)));
}

TEST_F(PageAssembler, TheEndOfFileRecordFillsThePageWithFFAndIgnoresItsOwnData)
{
    const std::vector<std::uint8_t> data = CountingBytes(128);
    std::vector<std::string> lines = DataRecords(0x0000, data, 16);
    lines.push_back(Record(kEndOfFileRecord, 0x0000, {0xAA, 0xBB}));
    Load(Join(lines));
    AssemblePage(s);
    EXPECT_EQ(PageTextOf(s), PageTextFor(0x0000, data));
    EXPECT_TRUE(s.EndOfImage);
    EXPECT_EQ(s.PageFill, 4);
}

TEST_F(PageAssembler, ALastPageOfFillerOnlyIsNotSent)
{
    std::vector<std::string> lines = DataRecords(0x0000, CountingBytes(256), 16);
    lines.push_back(kEndOfFile);
    Load(Join(lines));

    AssemblePage(s);
    EXPECT_TRUE(s.PageHoldsData);
    EXPECT_FALSE(s.EndOfImage);
    const std::string first = PageTextOf(s);

    AssemblePage(s);
    EXPECT_FALSE(s.PageHoldsData);
    EXPECT_TRUE(s.EndOfImage);
    EXPECT_EQ(PageTextOf(s), first) << "PageText is left as it was";
}

TEST_F(PageAssembler, ALastPageOfCarriedBytesOnlyFollowsThePageBeforeIt)
{
    // 13 records of 20 bytes: the one at offset 0x30F0 completes the first page and
    // carries 4 bytes; no record of the last page labels it.
    const std::vector<std::uint8_t> data = NonRepeatingBytes(260, 0x80);
    std::vector<std::string> lines = {":020000021000EC"};
    for (const std::string& line : DataRecords(0x3000, data, 20)) lines.push_back(line);
    lines.push_back(kEndOfFile);
    Load(Join(lines));
    EXPECT_EQ(AssembleAll(s), (std::vector<std::string>{PageTextFor(0x0130, Slice(data, 0, 256)),
                                                        PageTextFor(0x0131, Slice(data, 256, 260))}));
}

// Records without data between the last data record and the end-of-file record leave
// the last page with the page address of its data.
TEST_F(PageAssembler, RecordsAfterTheLastDataDoNotMoveTheLastPage)
{
    const std::vector<std::uint8_t> data = CountingBytes(384);
    const std::string trailers[] = {
        Record(kStartSegmentAddress, 0x0000, {0x00, 0x00, 0x10, 0x00}),
        Record(kStartLinearAddress, 0x0000, {0x00, 0x00, 0x10, 0x00}),
        Record(kExtendedLinearAddress, 0x0000, {0x00, 0x00}),
        Record(kExtendedLinearAddress, 0x0000, {0x01, 0x00}),
        Record(kExtendedSegmentAddress, 0x0000, {0x20, 0x00}),
        Record(kDataRecord, 0x0000),         // a data record without data
        Record(0x06, 0x4000, {0x01, 0x02}),  // a type the format does not define
    };
    for (const std::string& trailer : trailers) {
        std::vector<std::string> lines = DataRecords(0x0000, data, 16);
        lines.push_back(trailer);
        lines.push_back(kEndOfFile);
        *owned = PageAssembly{};
        Load(Join(lines));
        EXPECT_EQ(AssembleAll(s), (std::vector<std::string>{PageTextFor(0x0000, Slice(data, 0, 256)),
                                                            PageTextFor(0x0001, Slice(data, 256, 384))}))
            << trailer;
    }
}

// Line ends, empty lines, lines that are not records: every variant gives the pages of
// the same records with CR LF.
TEST_F(PageAssembler, LineEndsAndLinesThatAreNotRecordsDoNotChangeThePages)
{
    const std::vector<std::string> lines = TwoPageLines();
    Load(Join(lines));
    const std::vector<std::string> expected = AssembleAll(s);
    ASSERT_EQ(expected.size(), 2u);

    std::string mixed;
    for (std::size_t i = 0; i < lines.size(); ++i) mixed += lines[i] + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n");
    std::vector<std::string> withOthers = lines;
    withOthers.insert(withOthers.begin() + 5, "this line is not a record");
    withOthers.insert(withOthers.begin() + 9, " :10000000 (a blank before the colon)");
    withOthers.insert(withOthers.begin(), "");

    const std::pair<const char*, std::string> variants[] = {
        {"CR only", Join(lines, "\r")},
        {"LF only", Join(lines, "\n")},
        {"mixed", mixed},
        {"empty lines", Join(lines, "\r\n\r\n")},
        {"empty CR-only lines", Join(lines, "\r\r")},
        {"no line end after the last line", Join(lines).substr(0, Join(lines).size() - 2)},
        {"lines that are not records", Join(withOthers)},
        {"text after the end-of-file record", Join(lines) + ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n"},
    };
    for (const auto& [name, text] : variants) {
        *owned = PageAssembly{};
        Load(text);
        EXPECT_EQ(AssembleAll(s), expected) << name;
        EXPECT_FALSE(s.ChecksumError) << name;
    }
}

// Images that a load refuses still never take the assembler past the end of the image
// or its buffers: it stops at the end as if the end-of-file record were there.
TEST_F(PageAssembler, StopsAtTheEndOfAnImageWithoutEndOfFileRecord)
{
    const std::vector<std::uint8_t> data = CountingBytes(300);
    const std::string records = Join(DataRecords(0x0000, data, 16));
    const std::vector<std::string> expected = {PageTextFor(0x0000, Slice(data, 0, 256)),
                                               PageTextFor(0x0001, Slice(data, 256, 300))};
    Load(records);
    EXPECT_EQ(AssembleAll(s, 10), expected);
    EXPECT_TRUE(s.EndOfImage);
    EXPECT_EQ(s.ReadPointer, image->end());

    for (const std::string& text :
         {records.substr(0, records.size() - 20), std::string(":FF000000"), std::string(":"), std::string("")}) {
        *owned = PageAssembly{};
        Load(text);
        AssembleAll(s, 10);
        EXPECT_TRUE(s.EndOfImage) << text.size();
        EXPECT_EQ(s.ReadPointer, image->end());
    }
}

}  // namespace
}  // namespace quillon::test
