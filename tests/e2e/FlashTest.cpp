// quillon-flash against quillon-devsim on pseudo-terminals: real processes, real lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

const std::string kBin = QUILLON_BIN_DIR;
const std::string kFlash = kBin + "/quillon-flash";
const std::string kDevsim = kBin + "/quillon-devsim";
const std::string kHexgen = kBin + "/quillon-hexgen";
constexpr int kRunLimitMs = 60000;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class Flash : public ::testing::Test {
protected:
    TempFolder folder{"quillon-flash-test"};
    std::string image;

    void SetUp() override
    {
        auto made = RunProcess(kHexgen, {"--bytes", "65536", "--seed", "3"}, 10000);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
    }

    std::string Path(const std::string& name) const { return folder.Path(name); }
};

// The data bytes of an Intel HEX text by address, read here line by line on their own
// (data and extended linear address records), so that the test does not lean on the
// tool's own reading of the format.
std::map<std::uint32_t, std::uint8_t> DataBytes(const std::string& hex)
{
    const auto value = [](const std::string& line, std::size_t at, std::size_t digits) {
        return static_cast<std::uint32_t>(std::stoul(line.substr(at, digits), nullptr, 16));
    };
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t base = 0;
    for (std::string line : Lines(hex)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 11 || line[0] != ':') continue;
        const std::uint32_t count = value(line, 1, 2), offset = value(line, 3, 4), type = value(line, 7, 2);
        if (type == 4) base = value(line, 9, 4) << 16;
        if (type != 0) continue;
        for (std::uint32_t k = 0; k < count; ++k)
            bytes[base + offset + k] = static_cast<std::uint8_t>(value(line, 9 + 2 * k, 2));
    }
    return bytes;
}

// An image that ends in a partly filled page: 253 whole pages and 232 bytes.
TEST_F(Flash, UpgradesAnImageEndingInAPartPageExactlyAsTheDryRunShows)
{
    constexpr std::uint32_t kBytes = 65000;
    const auto made = RunProcess(kHexgen, {"--bytes", std::to_string(kBytes), "--seed", "5"}, 10000);
    ASSERT_EQ(made.ExitStatus, 0);
    const std::string partPage = folder.Write("part-page.hex", made.Out);
    DevsimProcess device(kDevsim,
                         {"--log", Path("device.log"), "--image", Path("received.hex"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());

    const auto run = RunProcess(kFlash, {"--port", device.Path(), partPage}, kRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(Lines(run.Out),
              (std::vector<std::string>{"COM port detected", "Trying : " + device.Path(), "Boot SW: V1.07",
                                        device.Path() + ": Active", "Program Complete", "DONE"}));
    ASSERT_EQ(device.WaitForExit(), 0);

    const auto dry = RunProcess(kFlash, {"--dry-run", partPage}, kRunLimitMs);
    ASSERT_EQ(dry.ExitStatus, 0) << dry.Err;
    const auto pages = Lines(dry.Out);
    ASSERT_EQ(pages.size(), 254u);
    std::vector<std::string> expected{"X11Y", "X44Y"};
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(Lines(ReadFile(Path("device.log"))), expected);

    // What the device stored gives the very same pages, and holds the file's bytes with
    // the rest of the last page filled with FF.
    const auto stored = RunProcess(kFlash, {"--dry-run", Path("received.hex")}, kRunLimitMs);
    EXPECT_EQ(Lines(stored.Out), pages) << stored.Err;
    std::map<std::uint32_t, std::uint8_t> expectedBytes = DataBytes(made.Out);
    ASSERT_EQ(expectedBytes.size(), kBytes);
    for (std::uint32_t address = kBytes; address < 254 * 256; ++address) expectedBytes[address] = 0xFF;
    EXPECT_TRUE(DataBytes(ReadFile(Path("received.hex"))) == expectedBytes);
}

TEST_F(Flash, ASilentDeviceEndsWithNoResponseAndAFailure)
{
    DevsimProcess device(kDevsim, {"--silent", "--log", Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(Lines(run.Out).back(), "No Response from COMPORT");
    device.Stop();
    EXPECT_EQ(Lines(ReadFile(Path("device.log"))), (std::vector<std::string>{"X11Y"}));
}

TEST_F(Flash, FindsTheDeviceOnTheSecondPortBehindAnEchoingOne)
{
    DevsimProcess echo(kDevsim, {"--silent", "--echo"});
    DevsimProcess device(kDevsim, {"--exit-after-finish"});
    ASSERT_FALSE(echo.Path().empty());
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", echo.Path(), "--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find(device.Path() + ": Active"), std::string::npos) << run.Out;
}

TEST_F(Flash, PortAndFileErrorsEndTheRunWithAClearMessage)
{
    const auto missing = RunProcess(kFlash, {"--port", Path("no-such-port"), image}, kRunLimitMs);
    EXPECT_EQ(missing.ExitStatus, 1);
    EXPECT_NE(missing.Err.find("Unable to open com port (win error code: "), std::string::npos) << missing.Err;

    const auto usage = RunProcess(kFlash, {"--port", Path("no-such-port")}, kRunLimitMs);
    EXPECT_EQ(usage.ExitStatus, 2);
}

TEST_F(Flash, ADeviceThatHangsUpDuringTheTransferIsReported)
{
    DevsimProcess device(kDevsim, {"--hangup-after", "10"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("quillon-flash: "), std::string::npos);
    EXPECT_EQ(run.Out.find("DONE"), std::string::npos);
}

TEST_F(Flash, ABadFileCostsTheDeviceNeitherThePrepareCommandNorAPage)
{
    // The fifth line's first data digit changed: its checksum no longer matches.
    std::vector<std::string> lines = Lines(ReadFile(image));
    ASSERT_GT(lines.size(), 5u);
    char& digit = lines[4][9];
    digit = digit == '0' ? '1' : '0';
    std::string damaged;
    for (const std::string& line : lines) damaged += line + "\n";
    std::ofstream(Path("damaged.hex"), std::ios::binary) << damaged;

    DevsimProcess device(kDevsim, {"--log", Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", device.Path(), Path("damaged.hex")}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
    EXPECT_EQ(Lines(run.Out).back(), "Invalid HEX file: line 5: the record's checksum does not match") << run.Out;
    device.Stop();
    EXPECT_EQ(Lines(ReadFile(Path("device.log"))), (std::vector<std::string>{"X11Y"}));
}

// Replies as slow or chatty devices send them: each page still goes exactly once, in order.
TEST_F(Flash, RepliesInOneBytePiecesOrEndedByALateLineFeedUpgradeTheWholeImage)
{
    const auto dry = RunProcess(kFlash, {"--dry-run", image}, kRunLimitMs);
    ASSERT_EQ(dry.ExitStatus, 0) << dry.Err;
    std::vector<std::string> expected{"X11Y", "X44Y"};
    for (const std::string& page : Lines(dry.Out)) expected.push_back(page);
    expected.push_back("X99Y");

    const std::vector<std::vector<std::string>> faults = {{"--split"}, {"--crlf", "--lf-delay", "20"}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.front());
        std::vector<std::string> arguments = fault;
        arguments.insert(arguments.end(), {"--log", Path("device.log"), "--exit-after-finish"});
        DevsimProcess device(kDevsim, arguments);
        ASSERT_FALSE(device.Path().empty());
        const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
        EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("Boot SW: V1.07"), std::string::npos) << run.Out;
        ASSERT_EQ(device.WaitForExit(), 0);
        EXPECT_EQ(Lines(ReadFile(Path("device.log"))), expected);
    }
}

}  // namespace
}  // namespace quillon::test
