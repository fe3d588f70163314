// The check read piece by piece, as a file is read in blocks: wherever the pieces are cut
// (inside a record, between a CR and its LF, inside a line longer than any record), the
// outcome, the line a refusal names and the pages kept are those of the image read whole,
// and the pages are the ones the transfer cuts from the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/HexText.h"
#include "image/HexWriter.h"
#include "image/ImageCheck.h"
#include "tests/unit/ImageTestSupport.h"

namespace quillon::test {
namespace {

struct Read {
    ImageCheck Check;
    std::vector<ImagePage> Pages;
};

// Their texts, as the transfer sends them.
std::vector<std::string> Texts(const std::vector<ImagePage>& pages)
{
    std::vector<std::string> texts;
    for (const ImagePage& page : pages)
        texts.push_back(PageTextFor(page.Address, {page.Data.begin(), page.Data.end()}));
    return texts;
}

// The image read in pieces of the sizes given, taken in turn (the last one repeated).
Read InPieces(const std::string& text, const std::vector<std::size_t>& sizes)
{
    const ExactImage image(text);
    std::vector<ImagePage> pages;
    ImageReader reader(&pages);
    std::size_t at = 0;
    for (std::size_t i = 0; at < image.size(); ++i) {
        const std::size_t size = std::min(sizes[std::min(i, sizes.size() - 1)], image.size() - at);
        reader.Read(image.begin() + at, image.begin() + at + size);
        at += size;
    }
    return {reader.Finish(), pages};
}

void ExpectSameRead(const Read& read, const Read& whole, const std::string& what)
{
    EXPECT_EQ(read.Check.Accepted, whole.Check.Accepted) << what;
    EXPECT_EQ(read.Check.Refusal, whole.Check.Refusal) << what;
    EXPECT_EQ(read.Check.Brief, whole.Check.Brief) << what;
    EXPECT_EQ(read.Check.RefusedLine, whole.Check.RefusedLine) << what;
    EXPECT_EQ(read.Check.Pages, whole.Check.Pages) << what;
    EXPECT_EQ(read.Check.DataBytes, whole.Check.DataBytes) << what;
    EXPECT_EQ(read.Check.FirstPageAddress, whole.Check.FirstPageAddress) << what;
    EXPECT_EQ(read.Check.LastPageAddress, whole.Check.LastPageAddress) << what;
    EXPECT_TRUE(read.Pages == whole.Pages) << what;
}

std::string WithLineEnds(const std::string& crlf, const std::string& lineEnd)
{
    std::string text;
    for (std::size_t at = 0; at < crlf.size();) {
        const std::size_t end = crlf.find("\r\n", at);
        text += crlf.substr(at, end - at) + lineEnd;
        at = end + 2;
    }
    return text;
}

// The last digit of the record's checksum changed (records counted from 1).
std::string SpoilRecord(std::string text, std::size_t record)
{
    std::size_t colon = text.find(':');
    for (std::size_t i = 1; i < record; ++i) colon = text.find(':', colon + 1);
    char& digit = text[colon + RecordLineLength(DecodeByte(text, colon + 1)) - 1];
    digit = digit == '0' ? '1' : '0';
    return text;
}

std::size_t Records(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
}

struct Image {
    const char* what;
    std::string text;
    std::uint32_t refusedLine = 0;  // the line a refusal names; 0: accepted
};

std::vector<Image> Images()
{
    const std::string twoPages = FormatIntelHex(0x0000, NonRepeatingBytes(320));
    // Records of 255 bytes: lines of 521 characters, as long as a record's columns reach.
    const std::string longRecords = FormatIntelHex(0x0100, NonRepeatingBytes(1200), 255);
    // Pages 08FF, then 0800 again instead of 0900: refused on the line that completes the second.
    const std::string twoBlocks = FormatIntelHex(0x0800FF00, NonRepeatingBytes(700), 20);
    return {
        {"CR LF", twoPages},
        {"CR only", WithLineEnds(twoPages, "\r")},
        {"LF only", WithLineEnds(twoPages, "\n")},
        {"empty CR-only lines", WithLineEnds(twoPages, "\r\r")},
        {"empty CR LF lines", WithLineEnds(twoPages, "\r\n\r\n")},
        {"LF CR: two line ends", WithLineEnds(twoPages, "\n\r")},
        {"records of 255 bytes", longRecords},
        {"no line end after the end-of-file record", longRecords.substr(0, longRecords.size() - 2)},
        {"lines that are not records, one longer than any record",
         "; " + std::string(2000, '-') + "\r\n\r\n" + twoPages + "after the end"},
        {"text after a record's checksum", ":10000000000102030405060708090A0B0C0D0E0F78 " + std::string(600, 'x') +
                                               "\r\n" + twoPages.substr(twoPages.find("\r\n:10001000") + 2)},
        {"lower-case digits", ":10000000000102030405060708090a0b0c0d0e0f78\r\n:00000001FF\r\n", 1},
        {"a checksum error after empty CR LF lines", SpoilRecord(WithLineEnds(twoPages, "\r\n\r\n"), 17), 33},
        {"a checksum error in a long record", SpoilRecord(longRecords, 4), 4},
        {"no end-of-file record", twoPages.substr(0, twoPages.rfind(":00000001FF")), 20},
        {"a file cut inside its last record", longRecords.substr(0, longRecords.size() - 300), 5},
        {"a byte-order mark", "\xEF\xBB\xBF" + twoPages, 1},
        {"a page address that does not follow on", twoBlocks, 28},
        {"a page address that does not follow on, then a record refused",
         SpoilRecord(twoBlocks, Records(twoBlocks) - 1), 38},
    };
}

TEST(ImageReader, PiecesCutAnywhereReadAsTheWholeImage)
{
    for (const Image& image : Images()) {
        const Read whole = InPieces(image.text, {image.text.size() + 1});
        EXPECT_EQ(whole.Check.Accepted, image.refusedLine == 0) << image.what << ": " << whole.Check.Refusal;
        EXPECT_EQ(whole.Check.RefusedLine, image.refusedLine) << image.what << ": " << whole.Check.Refusal;
        for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{
                 {1}, {2}, {3}, {7}, {100}, {520}, {521}, {522}, {1000}, {1, 4096}, {4096, 1}})
            ExpectSameRead(InPieces(image.text, sizes), whole,
                           std::string(image.what) + ", pieces of " + std::to_string(sizes[0]));
        // Two pieces, cut at every place.
        for (std::size_t cut = 0; cut <= image.text.size(); ++cut)
            ExpectSameRead(InPieces(image.text, {cut, image.text.size()}), whole,
                           std::string(image.what) + ", cut at " + std::to_string(cut));
        if (::testing::Test::HasFailure()) break;
    }
}

// The pages kept are those the transfer cuts from the text.
TEST(ImageReader, KeepsThePagesTheTransferSends)
{
    std::size_t accepted = 0;
    for (const Image& image : Images()) {
        const Read whole = InPieces(image.text, {image.text.size() + 1});
        if (!whole.Check.Accepted) continue;
        ++accepted;
        const ExactImage exact(image.text);
        PageAssembly transfer;
        exact.LoadInto(transfer);
        EXPECT_EQ(Texts(whole.Pages), AssembleAll(transfer)) << image.what;
        EXPECT_EQ(whole.Pages.size(), whole.Check.Pages) << image.what;
    }
    EXPECT_GE(accepted, 8u);
}

}  // namespace
}  // namespace quillon::test
