// The dry run of quillon-flash: the text of every page that would be sent, one per line
// and in order, a one-line summary on the error stream, and a non-zero status naming
// the file and the line when the image is refused or a record fails its checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "image/HexWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/ImageTestSupport.h"
#include "tools/flash/DryRun.h"

namespace quillon::test {
namespace {

struct DryRun : ::testing::Test {
    TempFolder files;
    std::string out;
    std::string err;

    int Run(const std::string& file)
    {
        std::ostringstream outStream;
        std::ostringstream errStream;
        const int status = RunDryRun(file, outStream, errStream);
        out = outStream.str();
        err = errStream.str();
        return status;
    }

    bool ErrIsOneLineNaming(const std::string& file, const std::string& what) const
    {
        return err.find(file) != std::string::npos && err.find(what) != std::string::npos &&
               err.find('\n') == err.size() - 1;
    }
};

std::string Lines(const std::vector<std::string>& pages)
{
    std::string text;
    for (const std::string& page : pages) text += page + "\n";
    return text;
}

TEST_F(DryRun, PrintsEveryPageThatWouldBeSentThenASummary)
{
    const std::string file = files.Write("two.hex", FormatIntelHex(0x0000, CountingBytes(320)));
    EXPECT_EQ(Run(file), 0) << err;
    EXPECT_EQ(out, Lines({PageTextFor(0x0000, CountingBytes(256)), PageTextFor(0x0001, CountingBytes(64))}));
    EXPECT_TRUE(ErrIsOneLineNaming(file, "2 pages")) << err;
    EXPECT_NE(err.find("320 data bytes"), std::string::npos) << err;
}

TEST_F(DryRun, TheSameDataInOtherRecordsAndLineEndsPrintsTheSamePages)
{
    const std::vector<std::uint8_t> data = CountingBytes(1000, 0x5A);
    ASSERT_EQ(Run(files.Write("16.hex", FormatIntelHex(0x4000, data, 16))), 0) << err;
    const std::string expected = out;
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4);
    for (const auto& [size, lineEnd] : {std::pair{32, "\r\n"}, {20, "\r"}, {255, "\n"}}) {
        EXPECT_EQ(Run(files.Write("other.hex", FormatIntelHex(0x4000, data, size, lineEnd))), 0) << err;
        EXPECT_EQ(out, expected) << size;
    }
}

TEST_F(DryRun, ALastPageOfFillerOnlyIsNotPrinted)
{
    EXPECT_EQ(Run(files.Write("one.hex", FormatIntelHex(0x0000, CountingBytes(256)))), 0) << err;
    EXPECT_EQ(out, Lines({PageTextFor(0x0000, CountingBytes(256))}));
}

TEST_F(DryRun, AChecksumErrorStopsBeforeThePageThatHoldsItAndNamesTheLine)
{
    struct Case {
        std::size_t record;  // 1-based line of the record with the wrong checksum
        std::size_t pagesPrinted;
    };
    const std::string good = FormatIntelHex(0x0000, CountingBytes(320));
    for (const Case c : {Case{3, 0}, Case{16, 0}, Case{18, 1}}) {
        std::string text = good;
        char& digit = text[(c.record - 1) * 45 + 42];
        digit = digit == '0' ? '1' : '0';
        const std::string file = files.Write("bad.hex", text);
        EXPECT_EQ(Run(file), 1) << c.record;
        EXPECT_EQ(out, c.pagesPrinted ? Lines({PageTextFor(0x0000, CountingBytes(256))}) : "") << c.record;
        EXPECT_TRUE(ErrIsOneLineNaming(file, "line " + std::to_string(c.record) + ":")) << err;
    }
}

TEST_F(DryRun, ARefusedOrUnreadableFileIsNamedAndNothingIsPrinted)
{
    struct Case {
        std::string file;
        const char* says;
    };
    const Case cases[] = {
        {files.Write("gap.hex", FormatIntelHex(0x0010, CountingBytes(32))), "Invalid HEX file: line 1:"},
        {files.Write("empty.hex", ""), "Invalid HEX file: the file is empty"},
        {files.Write("upper.HEX", FormatIntelHex(0x0000, CountingBytes(32))), "Error in Filename"},
        {files.Path("absent.hex"), "No file of this name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.file), 1) << c.file;
        EXPECT_EQ(out, "") << c.file;
        EXPECT_TRUE(ErrIsOneLineNaming(c.file, c.says)) << err;
    }
}

}  // namespace
}  // namespace quillon::test
