// The loader (Button1Click) on a window built on the fake platform, with files in a
// temporary directory: the name test, a file that cannot be opened, an image refused at
// load, the whole file read as it is, the flags and the port, and a new load starting a
// fresh page sequence while a failed one keeps the previous image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "image/HexLoader.h"
#include "image/HexWriter.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/ImageTestSupport.h"

namespace quillon::test {
namespace {

const std::string kTwoPages = FormatIntelHex(0x0000, CountingBytes(320));

struct HexLoading : ::testing::Test {
    FakePlatform platform;
    FakeDevice& device = platform.Ports.Add("COM1");
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(platform);
    UpgradeState& s = form->State;  // of the first window; tests that make new ones use form->State
    TempFolder files;

    std::string Write(const std::string& name, const std::string& content) { return files.Write(name, content); }

    void Load(const std::string& fileName)
    {
        form->Edit1.SetText(fileName);
        form->Button1Click();
    }

    std::string Image() const
    {
        const UpgradeState& state = form->State;
        return std::string(reinterpret_cast<const char*>(state.ImageStart),
                           static_cast<std::size_t>(state.ImageEnd - state.ImageStart));
    }

    // Nothing was loaded and the port was left alone.
    void ExpectNothingLoaded(const std::string& what)
    {
        EXPECT_EQ(form->State.ImageStart, nullptr) << what;
        EXPECT_FALSE(form->State.TransferActive) << what;
        EXPECT_FALSE(form->State.DeviceReady) << what;
        EXPECT_EQ(device.OpenCount(), 0) << what;
    }
};

TEST_F(HexLoading, ReadsTheWholeFileAsItIsAndMakesTheTransferReady)
{
    // Bytes after the end-of-file record, a NUL among them, are kept as read.
    const std::string content = kTwoPages + std::string("after the end\0\xFF\n", 16);
    s.PendingStep = StepLoad;
    Load(Write("Tormelin_Disp.hex", content));

    EXPECT_EQ(Image(), content);
    EXPECT_EQ(s.ReadPointer, s.ImageStart);
    EXPECT_TRUE(s.TransferActive);
    EXPECT_TRUE(s.DeviceReady);
    EXPECT_TRUE(form->ComPort1->Connected());
    EXPECT_EQ(device.OpenCount(), 1);
    // Success leaves the step and the error flags as they were.
    EXPECT_EQ(s.PendingStep, StepLoad);
    EXPECT_FALSE(s.FileNameError);
    EXPECT_FALSE(s.FileMissing);
    EXPECT_FALSE(s.FileInvalid);
    EXPECT_FALSE(form->Timer1->Enabled());

    EXPECT_EQ(AssembleAll(s), (std::vector<std::string>{PageTextFor(0x0000, CountingBytes(256)),
                                                        PageTextFor(0x0001, CountingBytes(64))}));
}

// ".hex" in any mix of case: on Windows, whose file names ignore case, FIRMWARE.HEX is
// what the file dialog's "*.hex" lists, and what many tools write.
TEST_F(HexLoading, ANameEndingInHexInAnyCaseIsLoaded)
{
    for (const char* name : {"FIRMWARE.HEX", "fw.Hex", "fw.hEx", "fw.heX", "Tormelin_Disp.HEX", ".HEX"}) {
        form = std::make_unique<TForm1>(platform);
        Load(Write(name, kTwoPages));
        EXPECT_FALSE(form->State.FileNameError) << name;
        EXPECT_FALSE(form->State.FileMissing) << name;
        EXPECT_EQ(Image(), kTwoPages) << name;
        EXPECT_TRUE(form->State.TransferActive) << name;
    }
}

TEST_F(HexLoading, ANameNotEndingInHexIsRefusedWithoutOpeningTheFile)
{
    // Near misses: a blank after the ending (in either case), more letters, another
    // ending after it, another ending, the ending cut short, no dot.
    const std::string existing[] = {"fw.hex ", "FW.HEX ", "fw.hexx", "fw.hex.bak", "fw", "fw.ihx", "fw.HE", "fw_hex"};
    std::vector<std::string> fields = {"", "x", "hex", ".he", "hex.", "HEX"};
    for (const std::string& name : existing) fields.push_back(Write(name, kTwoPages));

    for (const std::string& field : fields) {
        form = std::make_unique<TForm1>(platform);
        Load(field);
        EXPECT_TRUE(form->State.FileNameError) << '"' << field << '"';
        EXPECT_EQ(form->State.PendingStep, StepFinish) << field;
        EXPECT_FALSE(form->Timer1->Enabled()) << "the load step finishes in the same tick: " << field;
        EXPECT_FALSE(form->State.FileMissing) << field;
        EXPECT_FALSE(form->State.FileInvalid) << field;
        ExpectNothingLoaded(field);
    }
}

TEST_F(HexLoading, AFileThatCannotBeOpenedSchedulesTheFinishStep)
{
    std::filesystem::create_directory(files.Path("folder.hex"));
    // ".hex" alone passes the name test; it names no file in the working directory.
    for (const std::string& field : {files.Path("absent.hex"), files.Path("folder.hex"), std::string(".hex")}) {
        form = std::make_unique<TForm1>(platform);
        Load(field);
        EXPECT_TRUE(form->State.FileMissing) << field;
        EXPECT_FALSE(form->State.FileNameError) << field;
        EXPECT_EQ(form->State.PendingStep, StepFinish) << field;
        EXPECT_TRUE(form->Timer1->Enabled()) << field;
        ExpectNothingLoaded(field);
    }
}

TEST_F(HexLoading, ARefusedImageEndsTheUpgradeLikeAMissingFile)
{
    struct Case {
        const char* what;
        std::string content;
        const char* text;
    };
    const Case cases[] = {
        {"empty", "", "Invalid HEX file: the file is empty"},
        {"no end-of-file record", kTwoPages.substr(0, kTwoPages.size() - 13), "Invalid HEX file: line 20: "},
        {"gap",
         ":10000000000102030405060708090A0B0C0D0E0F78\r\n:10002000000102030405060708090A0B0C0D0E0F58\r\n" +
             std::string(":00000001FF\r\n"),
         "Invalid HEX file: line 2: "},
        // The last page, closed by the end-of-file record on line 4100, would go to page 0000 again.
        {"same page address twice", FormatIntelHex(0x00100000, CountingBytes(0x10000 + 16)),
         "Invalid HEX file: line 4100: "},
    };
    for (const Case& c : cases) {
        form = std::make_unique<TForm1>(platform);
        Load(Write("image.hex", c.content));
        EXPECT_TRUE(form->State.FileInvalid) << c.what;
        EXPECT_EQ(form->State.InvalidFileText.rfind(c.text, 0), 0u) << c.what << ": " << form->State.InvalidFileText;
        EXPECT_EQ(form->State.PendingStep, StepFinish) << c.what;
        EXPECT_TRUE(form->Timer1->Enabled()) << c.what;
        EXPECT_FALSE(form->State.FileMissing) << c.what;
        ExpectNothingLoaded(c.what);
    }
}

TEST_F(HexLoading, AFileFarLargerThanAnyImageIsRefusedFromItsSizeAlone)
{
    // A sparse file of 64 MiB and one byte: its size refuses it, nothing of it is read.
    const std::string name = Write("huge.hex", kTwoPages);
    std::filesystem::resize_file(name, (std::uintmax_t{64} << 20) + 1);
    const HexFileLoad load = LoadHexFile(name);
    EXPECT_EQ(load.Result, HexFileLoad::Outcome::Invalid);
    EXPECT_TRUE(load.Bytes.empty());
    EXPECT_EQ(load.Check.Refusal.rfind("Invalid HEX file: the file holds 64 MiB, more than", 0), 0u)
        << load.Check.Refusal;

    // 64 MiB exactly is read, and refused for what it holds.
    std::filesystem::resize_file(name, std::uintmax_t{64} << 20);
    EXPECT_EQ(LoadHexFile(name).Check.Refusal.find("more than the 64 MiB"), std::string::npos);
}

// A load that keeps the pages reads the file in blocks and checks it as it comes: for files
// of many blocks, whose lines run across blocks, the outcome is the text load's, and the
// pages are those the transfer cuts from the text.
TEST_F(HexLoading, ALoadKeepingThePagesChecksAsOneKeepingTheText)
{
    const std::string large = FormatIntelHex(0x0000, NonRepeatingBytes(200 * 1024), 32);
    std::string spoiled = large;
    std::size_t lineEnd = 0;
    for (int line = 0; line < 5000; ++line) lineEnd = spoiled.find("\r\n", lineEnd + 2);
    spoiled[lineEnd - 1] = spoiled[lineEnd - 1] == '0' ? '1' : '0';  // line 5000, in the fifth 64 KiB block
    std::string crOnly;
    for (const char c : FormatIntelHex(0x0000, NonRepeatingBytes(150 * 1024), 255))
        if (c != '\n') crOnly += c;
    const struct {
        const char* what;
        std::string content;
        HexFileLoad::Outcome result;
        std::uint32_t refusedLine;
    } cases[] = {
        {"200 KiB in records of 32 bytes", large, HexFileLoad::Outcome::Loaded, 0},
        {"150 KiB in records of 255 bytes, CR only", crOnly, HexFileLoad::Outcome::Loaded, 0},
        {"a checksum error", spoiled, HexFileLoad::Outcome::Invalid, 5000},
        // Pages 08FF, then 0800 again instead of 0900: the page that completes on line 34.
        // The image's rest fills two blocks more.
        {"page addresses that do not follow on", FormatIntelHex(0x0800FF00, NonRepeatingBytes(70000)),
         HexFileLoad::Outcome::Invalid, 34},
        // 6400 records of data, and a segment record at each of 64, 128 and 192 KiB.
        {"no end-of-file record", large.substr(0, large.size() - 13), HexFileLoad::Outcome::Invalid, 6403},
        {"empty", "", HexFileLoad::Outcome::Invalid, 0},
        {"two pages", kTwoPages, HexFileLoad::Outcome::Loaded, 0},
    };
    for (const auto& c : cases) {
        const std::string name = Write("image.hex", c.content);
        const HexFileLoad text = LoadHexFile(name, HexFileKeeps::Text);
        const HexFileLoad pages = LoadHexFile(name, HexFileKeeps::Pages);
        EXPECT_EQ(text.Result, c.result) << c.what << ": " << text.Check.Refusal;
        EXPECT_EQ(pages.Result, c.result) << c.what;
        EXPECT_EQ(text.Check.RefusedLine, c.refusedLine) << c.what << ": " << text.Check.Refusal;
        EXPECT_EQ(pages.Check.Refusal, text.Check.Refusal) << c.what;
        EXPECT_EQ(pages.Check.Brief, text.Check.Brief) << c.what;
        EXPECT_EQ(pages.Check.RefusedLine, text.Check.RefusedLine) << c.what;
        EXPECT_EQ(pages.Check.Pages, text.Check.Pages) << c.what;
        EXPECT_EQ(pages.Check.DataBytes, text.Check.DataBytes) << c.what;
        EXPECT_EQ(pages.Check.FirstPageAddress, text.Check.FirstPageAddress) << c.what;
        EXPECT_EQ(pages.Check.LastPageAddress, text.Check.LastPageAddress) << c.what;
        EXPECT_TRUE(pages.Bytes.empty()) << c.what;
        EXPECT_TRUE(text.Pages.empty()) << c.what;

        std::vector<std::string> sent;
        if (text.Result == HexFileLoad::Outcome::Loaded) {
            PageAssembly transfer;
            transfer.ImageStart = transfer.ReadPointer = text.Bytes.data();
            transfer.ImageEnd = text.Bytes.data() + text.Bytes.size();
            sent = AssembleAll(transfer);
        }
        std::vector<std::string> kept;
        for (const ImagePage& page : pages.Pages)
            kept.push_back(PageTextFor(page.Address, {page.Data.begin(), page.Data.end()}));
        EXPECT_EQ(kept, sent) << c.what << ": a refused image keeps no pages";
    }
}

#ifndef _WIN32
// A file may hold fewer bytes than its size said when it was opened, as one cut short while
// it is read does: an attribute file of the kernel's holds a few bytes under a size of 4096.
// Both loads read what there is, and end.
TEST_F(HexLoading, AFileShorterThanItsSizeIsReadAsFarAsItGoes)
{
    const std::filesystem::path attribute = "/sys/devices/system/cpu/online";
    std::error_code error;
    if (std::filesystem::file_size(attribute, error) != 4096 || error)
        GTEST_SKIP() << attribute << " does not hold fewer bytes than its size here";
    const std::string name = files.Path("online.hex");
    std::filesystem::create_symlink(attribute, name);
    for (const HexFileKeeps keep : {HexFileKeeps::Text, HexFileKeeps::Pages}) {
        const HexFileLoad load = LoadHexFile(name, keep);
        EXPECT_EQ(load.Result, HexFileLoad::Outcome::Invalid);
        EXPECT_EQ(load.Check.Refusal,
                  "Invalid HEX file: the file holds no Intel HEX record: no line starts with \":\"");
    }
}
#endif

TEST_F(HexLoading, AChecksumErrorIsRefusedAtLoadNamingTheLine)
{
    std::string content = kTwoPages;
    content[2 * 45 + 42] = content[2 * 45 + 42] == '0' ? '1' : '0';  // last digit of the third record
    Load(Write("image.hex", content));
    EXPECT_TRUE(s.FileInvalid);
    EXPECT_EQ(s.InvalidFileText, "Invalid HEX file: line 3: the record's checksum does not match");
    EXPECT_FALSE(s.TransferActive);
}

TEST_F(HexLoading, AnOpenPortIsNotOpenedAgain)
{
    form->ComPort1->Open();
    Load(Write("image.hex", kTwoPages));
    EXPECT_EQ(device.OpenCount(), 1);
    EXPECT_TRUE(form->ComPort1->Connected());
    EXPECT_TRUE(s.DeviceReady);
}

TEST_F(HexLoading, APortThatCannotBeOpenedEndsTheLoaderBeforeTheDeviceIsReady)
{
    device.RefuseOpen = true;
    form->Edit1.SetText(Write("image.hex", kTwoPages));
    form->Dispatch(&TForm1::Button1Click);
    ASSERT_EQ(platform.Exceptions.size(), 1u);
    EXPECT_EQ(platform.Exceptions[0].rfind("Unable to open com port", 0), 0u) << platform.Exceptions[0];
    EXPECT_EQ(Image(), kTwoPages);
    EXPECT_TRUE(s.TransferActive);
    EXPECT_FALSE(s.DeviceReady);
}

TEST_F(HexLoading, ANewImageStartsAFreshPageSequence)
{
    // A first image stopped mid-way: an extended address, bytes carried, and a checksum
    // error met by the transfer.
    Load(Write("first.hex", FormatIntelHex(0x00010300, CountingBytes(600), 20)));
    AssemblePage(s);
    s.ChecksumError = true;
    ASSERT_NE(s.ExtendedAddress, 0u);
    ASSERT_GT(s.PageFill, 4);
    ASSERT_NE(s.PageNumber, 0);
    s.ResendPage = true;  // an unrecognised reply to the first image's last page

    Load(Write("second.hex", kTwoPages));
    EXPECT_FALSE(s.ChecksumError);
    EXPECT_EQ(s.PageFill, 4);
    EXPECT_EQ(s.CarryCount, 0);
    EXPECT_EQ(s.PageNumber, 0);
    EXPECT_EQ(s.ExtendedAddress, 0u);
    EXPECT_FALSE(s.EndOfImage);
    EXPECT_FALSE(s.ResendPage) << "nothing of the first image is to be sent again";
    EXPECT_EQ(AssembleAll(s), (std::vector<std::string>{PageTextFor(0x0000, CountingBytes(256)),
                                                        PageTextFor(0x0001, CountingBytes(64))}));
    EXPECT_FALSE(s.ChecksumError);
}

TEST_F(HexLoading, AFailedLoadKeepsThePreviousImage)
{
    Load(Write("first.hex", kTwoPages));
    AssemblePage(s);
    const std::uint8_t* start = s.ImageStart;
    const std::uint8_t* end = s.ImageEnd;
    const std::uint8_t* read = s.ReadPointer;
    const std::string page = PageTextOf(s);

    const std::string bad[] = {Write("FIRST.HEX.bak", kTwoPages), files.Path("absent.hex"), Write("empty.hex", "")};
    for (const std::string& field : bad) {
        Load(field);
        EXPECT_EQ(s.ImageStart, start) << field;
        EXPECT_EQ(s.ImageEnd, end) << field;
        EXPECT_EQ(s.ReadPointer, read) << field;
        EXPECT_EQ(Image(), kTwoPages) << field;
        EXPECT_EQ(PageTextOf(s), page) << field;
    }
    // The transfer goes on from where it was.
    EXPECT_EQ(AssembleAll(s), std::vector<std::string>{PageTextFor(0x0001, CountingBytes(64))});
}

}  // namespace
}  // namespace quillon::test
