// The dry run of quillon-flash: the text of every page that would be sent, one per line
// and in order, a one-line summary on the error stream, and a non-zero status naming
// the file and the line when the image is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "flash/DryRun.h"
#include "flash/ExitStatus.h"
#include "image/HexWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/ImageTestSupport.h"

namespace quillon::test {
namespace {

// Writes HEX images into a temporary folder, passes each path to RunDryRun and compares the exit
// status and both streams with what the image should give. Run keeps the two streams in out and
// err, so a check reads the text of the latest run. The expected pages come from PageTextFor, or
// from a PageAssembly fed with the same HEX text. For a refused image the tests expect an empty
// output, so good pages ahead of the fault must not be printed either.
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
        // The first newline must be the last character, so a second line or a missing line end
        // fails. On empty text both sides of that comparison are npos, and it is the search for
        // the file's name that fails.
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
    // 320 bytes are one full page of 256 and 64 bytes of a second.
    const std::string file = files.Write("two.hex", FormatIntelHex(0x0000, CountingBytes(320)));
    EXPECT_EQ(Run(file), 0) << err;
    EXPECT_EQ(out, Lines({PageTextFor(0x0000, CountingBytes(256)), PageTextFor(0x0001, CountingBytes(64))}));
    EXPECT_TRUE(ErrIsOneLineNaming(file, "2 pages")) << err;
    // The count is of the image's own bytes: the two pages together have room for 512.
    EXPECT_NE(err.find("320 data bytes"), std::string::npos) << err;
}

TEST_F(DryRun, TheSameDataInOtherRecordsAndLineEndsPrintsTheSamePages)
{
    const std::vector<std::uint8_t> data = CountingBytes(1000, 0x5A);
    ASSERT_EQ(Run(files.Write("16.hex", FormatIntelHex(0x4000, data, 16))), 0) << err;
    // A copy, because each later Run overwrites out.
    const std::string expected = out;
    // 1000 bytes are three pages of 256 and 232 bytes of a fourth.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4);
    // 20 and 255 do not divide 256, so page borders fall inside records and one record's bytes are
    // shared between two pages. The first entry spells out std::pair to give the list its element
    // type, which the bare braces after it cannot do.
    for (const auto& [size, lineEnd] : {std::pair{32, "\r\n"}, {20, "\r"}, {255, "\n"}}) {
        EXPECT_EQ(Run(files.Write("other.hex", FormatIntelHex(0x4000, data, size, lineEnd))), 0) << err;
        EXPECT_EQ(out, expected) << size;
    }
}

// Hundreds of pages, from a file of several blocks: every page the transfer would send, in
// order, each on its own line, however many are written at once.
TEST_F(DryRun, AnImageOfManyPagesPrintsEveryPageTheTransferSends)
{
    // 300 * 256 + 1 = 76801 bytes need 301 pages, the last with a single data byte; 256 * 256 =
    // 65536 bytes fill 256 pages with no partial one to close.
    for (const std::size_t bytes : {std::size_t{300 * 256 + 1}, std::size_t{256 * 256}}) {
        const std::string text = FormatIntelHex(0x0000, NonRepeatingBytes(bytes));
        ASSERT_EQ(Run(files.Write("many.hex", text)), 0) << err;
        const ExactImage image(text);
        PageAssembly transfer;
        image.LoadInto(transfer);
        EXPECT_EQ(out, Lines(AssembleAll(transfer))) << bytes;
        // Rounds up to whole pages: (76801 + 255) / 256 = 301 and (65536 + 255) / 256 = 256.
        // Counting apart from the assembly catches pages that both ways would lose alike.
        EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), (bytes + 255) / 256);
    }
}

TEST_F(DryRun, ALastPageOfFillerOnlyIsNotPrinted)
{
    // The data ends exactly on a page border, so a page 0001 would hold no data and show up here
    // as a second line.
    EXPECT_EQ(Run(files.Write("one.hex", FormatIntelHex(0x0000, CountingBytes(256)))), 0) << err;
    EXPECT_EQ(out, Lines({PageTextFor(0x0000, CountingBytes(256))}));
}

TEST_F(DryRun, AChecksumErrorRefusesTheWholeImageAndNamesTheLine)
{
    const std::string good = FormatIntelHex(0x0000, CountingBytes(320));
    // Record 16 completes the first page and record 18 lies in the second, so a whole good page
    // precedes that fault and still must not be printed.
    for (const std::size_t record : {3u, 16u, 18u}) {
        std::string text = good;
        // A record of 16 bytes is a colon, 8 digits of header, 32 of data and 2 of checksum, 43
        // characters, and its line end makes 45. Offset 42 is thus the last checksum digit: for
        // record 3, 2 * 45 + 42 = 132.
        char& digit = text[(record - 1) * 45 + 42];
        // The new digit differs from the old one and is still a hex digit, so the record stays
        // well formed and just its checksum is wrong.
        digit = digit == '0' ? '1' : '0';
        const std::string file = files.Write("bad.hex", text);
        EXPECT_EQ(Run(file), kExitFileError) << record;
        EXPECT_EQ(out, "") << record;
        EXPECT_EQ(err,
                  "quillon-flash: " + file + ":" + std::to_string(record) + ": the record's checksum does not match\n");
    }
}

// Pages must go to page addresses that follow on: what the device's page addresses can
// reach, and what they cannot.
TEST_F(DryRun, PageAddressesFollowOnOrTheImageIsRefused)
{
    // With a type 04 record the high byte of the address's upper half leads the page address:
    // 0x08008000 gives 0880. In the last case 40 KiB run past 0x0800FFFF, page 08FF, into upper
    // half 0801, which gives 0800 again where 0900 should follow.
    const struct {
        const char* what;
        std::uint32_t address;
        std::size_t bytes;
        const char* summary;  // empty: refused
    } cases[] = {
        {"type 04, low byte zero", 0x01000000, 512, "2 pages, 512 data bytes, page addresses 0100 to 0101"},
        {"type 04 0800, one whole block", 0x08000000, 0x10000,
         "256 pages, 65536 data bytes, page addresses 0800 to 08FF"},
        {"type 04 0800 from 0x08008000, within the block", 0x08008000, 0x8000,
         "128 pages, 32768 data bytes, page addresses 0880 to 08FF"},
        {"type 02 crossing 64 KiB", 0x0000FF00, 0x200, "2 pages, 512 data bytes, page addresses 00FF to 0100"},
        {"type 02 up to 1 MiB", 0x000F0000, 0x10000, "256 pages, 65536 data bytes, page addresses 0F00 to 0FFF"},
        {"type 04 from 0x08008000 into the next block", 0x08008000, 40 * 1024, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = files.Write("image.hex", FormatIntelHex(c.address, CountingBytes(c.bytes)));
        if (*c.summary) {
            EXPECT_EQ(Run(file), 0) << err;
            EXPECT_NE(err.find(c.summary), std::string::npos) << err;
        } else {
            EXPECT_EQ(Run(file), kExitFileError);
            // The 128 pages from 0880 to 08FF that come before the fault are not printed.
            EXPECT_EQ(out, "");
            EXPECT_TRUE(ErrIsOneLineNaming(file, "page address 0800 instead of 0900")) << err;
            EXPECT_NE(err.find("64 KiB"), std::string::npos) << err;
        }
    }
}

TEST_F(DryRun, ARefusedOrUnreadableFileIsNamedAndNothingIsPrinted)
{
    struct Case {
        std::string file;
        const char* says;
    };
    // The files and the folder are made while this table is initialised, so they exist before the
    // first Run. firmware.bin holds a well-formed record set, so that its refusal comes from the
    // name.
    const Case cases[] = {
        {files.Write("gap.hex", FormatIntelHex(0x0010, CountingBytes(32))),
         ":1: the first data record starts at address 0010"},
        {files.Write("empty.hex", ""), ": the file is empty"},
        {files.Write("hello.hex", "hello\n"), ": the file holds no Intel HEX record"},
        {files.Write("firmware.bin", FormatIntelHex(0x0000, CountingBytes(32))), ": the name must end in \".hex\""},
        {files.Path("absent.hex"), ": it cannot be read: No such file or directory"},
        {[this] {
             std::filesystem::create_directory(files.Path("folder.hex"));
             return files.Path("folder.hex");
         }(),
         ": it is a folder, not a file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.file), kExitFileError) << c.file;
        EXPECT_EQ(out, "") << c.file;
        EXPECT_TRUE(ErrIsOneLineNaming(c.file, c.says)) << err;
    }
}

// ".hex" in any case is a HEX file's name; another ending is refused with the way out,
// which on Windows, where few users may make links, is renaming alone.
TEST_F(DryRun, TheNamesEndingMayBeInAnyCaseAndAnotherEndingIsToldHowToMend)
{
    const std::string image = FormatIntelHex(0x0000, CountingBytes(32));
    for (const char* name : {"FIRMWARE.HEX", "firmware.Hex"}) {
        EXPECT_EQ(Run(files.Write(name, image)), kExitDone) << name << ": " << err;
        EXPECT_EQ(out, Lines({PageTextFor(0x0000, CountingBytes(32))})) << name;
    }
    // The same image that was accepted above, so the ending is what refuses it.
    const std::string other = files.Write("firmware.ihx", image);
    EXPECT_EQ(Run(other), kExitFileError);
#ifdef _WIN32
    EXPECT_EQ(err, "quillon-flash: " + other +
                       ": the name must end in \".hex\": if the file holds Intel HEX text, rename it\n");
#else
    EXPECT_EQ(err, "quillon-flash: " + other +
                       ": the name must end in \".hex\": if the file holds Intel HEX text, rename it (or link it "
                       "under a name that ends so)\n");
#endif
}

}  // namespace
}  // namespace quillon::test
