// The check of a whole image at load: what it accepts with the figures of what would be
// sent, and every refusal with the line it names. Addresses are those of the HEX
// format: offset + segment * 16, or + linear base * 65536.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/HexText.h"
#include "image/HexWriter.h"
#include "image/ImageCheck.h"
#include "tests/unit/ImageTestSupport.h"

namespace quillon::test {
namespace {

const std::string kEndOfFile = ":00000001FF";

std::string Data(std::uint16_t offset, std::size_t count, std::uint8_t first = 0)
{
    const std::vector<std::uint8_t> bytes = CountingBytes(count, first);
    return FormatRecord(kDataRecord, offset, bytes.data(), bytes.size());
}

std::string Address(std::uint8_t type, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return FormatRecord(type, 0, bytes, 2);
}

// Data records of 16 bytes from the offset on.
std::vector<std::string> DataRun(std::uint16_t offset, std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < count; at += 16)
        lines.push_back(Data(static_cast<std::uint16_t>(offset + at), std::min<std::size_t>(16, count - at)));
    return lines;
}

std::string Join(std::initializer_list<std::vector<std::string>> parts, const std::string& lineEnd = "\r\n")
{
    std::string text;
    for (const auto& part : parts)
        for (const std::string& line : part) text += line + lineEnd;
    return text;
}

ImageCheck Check(const std::string& text)
{
    const ExactImage image(text);
    return CheckImage(image.begin(), image.end());
}

TEST(ImageCheck, AcceptsTheTwoPageFileWithWhatWouldBeSent)
{
    const ImageCheck check = Check(Join({DataRun(0x0000, 320), {kEndOfFile}}));
    EXPECT_TRUE(check.Accepted);
    EXPECT_EQ(check.Refusal, "");
    EXPECT_EQ(check.Pages, 2u);
    EXPECT_EQ(check.DataBytes, 320u);
    EXPECT_EQ(check.FirstPageAddress, 0x0000);
    EXPECT_EQ(check.LastPageAddress, 0x0001);
}

TEST(ImageCheck, AcceptsEveryLineEndAndLinesThatAreNotRecords)
{
    const std::string crlf = Join({DataRun(0x0000, 320), {kEndOfFile}});
    const std::pair<const char*, std::string> variants[] = {
        {"CR only", Join({DataRun(0x0000, 320), {kEndOfFile}}, "\r")},
        {"LF only", Join({DataRun(0x0000, 320), {kEndOfFile}}, "\n")},
        {"no line end after the end-of-file record", crlf.substr(0, crlf.size() - 2)},
        {"empty lines", Join({DataRun(0x0000, 320), {kEndOfFile}}, "\r\n\r\n")},
        {"lines that are not records", "; made by hand\r\n" + crlf + "trailing text"},
        {"the bytes of a byte-order mark after the start", "; \xEF\xBB\xBF\r\n" + crlf},
    };
    for (const auto& [what, text] : variants) {
        const ImageCheck check = Check(text);
        EXPECT_TRUE(check.Accepted) << what << ": " << check.Refusal;
        EXPECT_EQ(check.Pages, 2u) << what;
    }
}

TEST(ImageCheck, AcceptsRecordsOfAnyLengthTheFormatAllows)
{
    for (std::size_t size : {1u, 16u, 20u, 32u, 255u}) {
        const ImageCheck check = Check(FormatIntelHex(0x2000, CountingBytes(1500), size));
        EXPECT_TRUE(check.Accepted) << size << ": " << check.Refusal;
        EXPECT_EQ(check.Pages, 6u) << size;
        EXPECT_EQ(check.FirstPageAddress, 0x0020) << size;
        EXPECT_EQ(check.LastPageAddress, 0x0025) << size;
    }
}

TEST(ImageCheck, FollowsDataAcrossSegmentAndLinearAddressRecords)
{
    // 0x1FF00 (segment 1000) runs on into 0x20000 (segment 2000): pages 01FF and 0200.
    ImageCheck check = Check(Join({{Address(kExtendedSegmentAddress, 0x1000)},
                                   DataRun(0xFF00, 256),
                                   {Address(kExtendedSegmentAddress, 0x2000)},
                                   DataRun(0x0000, 256),
                                   {kEndOfFile}}));
    EXPECT_TRUE(check.Accepted) << check.Refusal;
    EXPECT_EQ(check.FirstPageAddress, 0x01FF);
    EXPECT_EQ(check.LastPageAddress, 0x0200);

    // Segment 0010 is address 0x100, on a page boundary.
    check = Check(Join({{Address(kExtendedSegmentAddress, 0x0010)}, DataRun(0x0000, 16), {kEndOfFile}}));
    EXPECT_TRUE(check.Accepted) << check.Refusal;
}

// The device addresses 1 MiB: an image of 1 MiB is the largest it takes. A larger one is
// refused as too large, on the line where its data pass 1 MiB: no way of writing it helps.
TEST(ImageCheck, AnImageOfMoreThanTheMegabyteTheDeviceAddressesIsRefusedAsTooLarge)
{
    const ImageCheck whole = Check(FormatIntelHex(0, CountingBytes(1 << 20)));
    EXPECT_TRUE(whole.Accepted) << whole.Refusal;
    EXPECT_EQ(whole.Pages, 4096u);
    EXPECT_EQ(whole.LastPageAddress, 0x0FFF);

    // Lines 1-65551: 1 MiB in records of 16 bytes under 15 segment records; line 65552 the
    // linear base 0010; line 65553 the first byte past 1 MiB.
    const ImageCheck larger = Check(FormatIntelHex(0, CountingBytes((1 << 20) + 16)));
    EXPECT_FALSE(larger.Accepted);
    EXPECT_EQ(larger.Refusal,
              "Invalid HEX file: line 65553: the image's data pass 1 MiB here: the image exceeds the 1 MiB the device "
              "addresses");
}

TEST(ImageCheck, AChecksumErrorRefusesTheImageSoThatNothingIsSent)
{
    // The last digit of the line's checksum changed.
    auto damaged = [](std::string line) {
        line.back() = line.back() == '0' ? '1' : '0';
        return line;
    };
    std::vector<std::string> data = DataRun(0x0000, 320);
    data[2] = damaged(data[2]);
    const struct {
        std::string text;
        std::string begins;
    } refused[] = {
        {Join({data, {kEndOfFile}}), "Invalid HEX file: line 3: the record's checksum does not match"},
        {Join({{damaged(Address(kExtendedLinearAddress, 0x0000))}, DataRun(0x0000, 16), {kEndOfFile}}),
         "Invalid HEX file: line 1: the record's checksum does not match"},
        {Join({{damaged(Address(kExtendedSegmentAddress, 0x0000))}, DataRun(0x0000, 16), {kEndOfFile}}),
         "Invalid HEX file: line 1: the record's checksum does not match"},
    };
    for (const auto& c : refused) EXPECT_EQ(Check(c.text).Refusal, c.begins);
    // The checksums of the end-of-file and start-address records are not read by the
    // transfer, and not tested.
    const ImageCheck check = Check(Join({DataRun(0x0000, 16), {":0400000500001000E0", ":00000001FE"}}));
    EXPECT_TRUE(check.Accepted) << check.Refusal;
}

struct Refusal {
    const char* what;
    std::string text;
    std::string begins;  // the refusal text begins with this
    const char* says;    // and contains this
};

TEST(ImageCheck, RefusesImagesItCannotSendSafelyNamingTheLine)
{
    const std::string shortRecord = Data(0x0010, 16).substr(0, 30);  // count 16 needs 43 characters
    const Refusal cases[] = {
        {"empty file", "", "Invalid HEX file: the file is empty", ""},
        {"only lines that are not records", "hello\r\n\r\n",
         "Invalid HEX file: the file holds no Intel HEX record: no line starts with \":\"", ""},
        {"records, none of data", Join({{Address(kExtendedLinearAddress, 0x0000)}}),
         "Invalid HEX file: line 1: ", "the file ends with no data record"},
        {"only the end-of-file record", Join({{kEndOfFile}}), "Invalid HEX file: line 1: ", "before any data"},
        {"a data record without data", Join({{Data(0, 0), kEndOfFile}}),
         "Invalid HEX file: line 2: ", "before any data"},
        {"no end-of-file record", Join({DataRun(0x0000, 48)}), "Invalid HEX file: line 3: ", "no end-of-file record"},
        {"record shorter than its count", Join({DataRun(0x0000, 16), {shortRecord, kEndOfFile}}),
         "Invalid HEX file: line 2: ", "shorter than its byte count"},
        {"file cut inside the last record", Join({DataRun(0x0000, 32)}).substr(0, 60),
         "Invalid HEX file: line 2: ", "shorter than its byte count"},
        {"a colon alone", Join({DataRun(0x0000, 16), {":", kEndOfFile}}), "Invalid HEX file: line 2: ", "too short"},
        {"end-of-file record cut short", Join({DataRun(0x0000, 16), {":000000"}}),
         "Invalid HEX file: line 2: ", "too short"},
        {"gap", Join({{Data(0x0000, 16), Data(0x0020, 16), kEndOfFile}}),
         "Invalid HEX file: line 2: ", "does not follow"},
        {"step back", Join({{Data(0x0000, 16), Data(0x0010, 16), Data(0x0000, 16), kEndOfFile}}),
         "Invalid HEX file: line 3: ", "does not follow"},
        {"overlap", Join({{Data(0x0000, 16), Data(0x0008, 16), kEndOfFile}}),
         "Invalid HEX file: line 2: ", "does not follow"},
        {"segment that does not continue the data",
         Join({DataRun(0x0000, 256), {Address(kExtendedSegmentAddress, 0x1000)}, DataRun(0x0100, 16), {kEndOfFile}}),
         "Invalid HEX file: line 18: ", "does not follow"},
        {"first byte off a page boundary", Join({DataRun(0x0010, 32), {kEndOfFile}}),
         "Invalid HEX file: line 1: ", "256-byte page boundary"},
        {"segment 0001 is address 0x10",
         Join({{Address(kExtendedSegmentAddress, 0x0001)}, DataRun(0x0000, 16), {kEndOfFile}}),
         "Invalid HEX file: line 2: ", "0010, not on a 256-byte"},
        {"linear base 0001 with offset 0080",
         Join({{Address(kExtendedLinearAddress, 0x0001)}, DataRun(0x0080, 16), {kEndOfFile}}),
         "Invalid HEX file: line 2: ", "10080, not on a 256-byte"},
        // Linear bases 0010 and 0011 both give the high byte 00: the page at 0x110000 would
        // overwrite the one at 0x100000. Line 1 is the base 0010, lines 2-4097 its 64 KiB,
        // line 4098 the base 0011, and line 4114 completes its first page.
        {"two pages with the same page address", FormatIntelHex(0x00100000, CountingBytes(0x10000 + 256)),
         "Invalid HEX file: line 4114: ", "page address 0000 instead of 0100"},
        // 40 KiB from 0x08008000: the block 0800 gives pages 0880-08FF, then the block 0801
        // would give 0800 again, over the image's own start: its first page completes on line 2066.
        {"an image crossing from one 64 KiB block into the next", FormatIntelHex(0x08008000, CountingBytes(40 * 1024)),
         "Invalid HEX file: line 2066: ", "page address 0800 instead of 0900"},
        // The same at the second page: 0x0800FF00 is page 08FF, and the page after it
        // (lines 19-34, under the base 0801 on line 18) would go to 0800.
        {"the second page crossing into the next 64 KiB block", FormatIntelHex(0x0800FF00, CountingBytes(512)),
         "Invalid HEX file: line 34: ", "page address 0800 instead of 0900"},
        {"lower-case digits",
         Join({{Data(0x0000, 16)}, {"x"}}) + ":10001000000102030405060708090a0b0c0d0e0f68\r\n" + kEndOfFile,
         "Invalid HEX file: line 3: lower-case hexadecimal digits", "upper case only"},
        {"a lower-case a and no other", Join({{":010000000aF5", kEndOfFile}}),
         "Invalid HEX file: line 1: lower-case hexadecimal digits", "upper case only"},
        // A character that is no hexadecimal digit is named, wherever the transfer would read it.
        {"a Z in the data", Join({{Data(0x0000, 16)}}) + ":10001000000102030405Z60708090A0B0C0D0E0F68\r\n" + kEndOfFile,
         "Invalid HEX file: line 2: \"Z\" (column 22) is not a hexadecimal digit", ""},
        {"a G in the byte count", Join({{":1G000000000102030405060708090A0B0C0D0E0F78", kEndOfFile}}),
         "Invalid HEX file: line 1: \"G\" (column 3) is not a hexadecimal digit", ""},
        {"a tab in the checksum", Join({{":0100000042\tD", kEndOfFile}}),
         "Invalid HEX file: line 1: the byte 09 (column 12) is not a hexadecimal digit", ""},
        {"a Z in an extended address", Join({{":02000004Z000FA"}, DataRun(0x0000, 16), {kEndOfFile}}),
         "Invalid HEX file: line 1: \"Z\" (column 10) is not a hexadecimal digit", ""},

        // A mark that an editor put before the first record: named where it is, not as the
        // record after the hidden one (the first data record at 0000 is on line 1, behind it).
        {"a UTF-8 byte-order mark before the first record", "\xEF\xBB\xBF" + Join({DataRun(0x0000, 32), {kEndOfFile}}),
         "Invalid HEX file: line 1: the file starts with a UTF-8 byte-order mark (the bytes EF BB BF)",
         "save the file as plain text without it"},
        {"a UTF-8 byte-order mark on a line of its own", "\xEF\xBB\xBF\r\n" + Join({DataRun(0x0000, 32), {kEndOfFile}}),
         "Invalid HEX file: line 1: the file starts with a UTF-8 byte-order mark", ""},
        // Lines are counted as read: empty lines and lines that are not records count.
        {"lines that are not records count", "garbage\r\n\r\n" + Join({DataRun(0x0010, 16), {kEndOfFile}}),
         "Invalid HEX file: line 3: ", "page boundary"},
        {"LF-only lines count", Join({{"x", "", Data(0x0010, 16), kEndOfFile}}, "\n"),
         "Invalid HEX file: line 3: ", "page boundary"},
        {"CR-only lines count", Join({{"x", "", Data(0x0010, 16), kEndOfFile}}, "\r"),
         "Invalid HEX file: line 3: ", "page boundary"},
    };
    for (const Refusal& c : cases) {
        const ImageCheck check = Check(c.text);
        EXPECT_FALSE(check.Accepted) << c.what;
        EXPECT_EQ(check.Refusal.substr(0, c.begins.size()), c.begins) << c.what << ": " << check.Refusal;
        EXPECT_NE(check.Refusal.find(c.says), std::string::npos) << c.what << ": " << check.Refusal;
        // The refusal is made of the line it names and what is wrong there.
        EXPECT_EQ(check.Refusal,
                  "Invalid HEX file: " +
                      (check.RefusedLine > 0 ? "line " + std::to_string(check.RefusedLine) + ": " : std::string()) +
                      check.Reason)
            << c.what;
    }
}

}  // namespace
}  // namespace quillon::test
