// quillon-flash against quillon-devsim on pseudo-terminals: real processes, real lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

TEST_F(Flash, UpgradesA64KiBImageExactlyAsTheDryRunShows)
{
    DevsimProcess device(kDevsim,
                         {"--log", Path("device.log"), "--image", Path("received.hex"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());

    const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(Lines(run.Out),
              (std::vector<std::string>{"COM port detected", "Trying : " + device.Path(), "Boot SW: V1.07",
                                        device.Path() + ": Active", "Program Complete", "DONE"}));
    ASSERT_EQ(device.WaitForExit(), 0);

    const auto dry = RunProcess(kFlash, {"--dry-run", image}, kRunLimitMs);
    ASSERT_EQ(dry.ExitStatus, 0) << dry.Err;
    const auto pages = Lines(dry.Out);
    ASSERT_EQ(pages.size(), 256u);
    std::vector<std::string> expected{"X11Y", "X44Y"};
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(Lines(ReadFile(Path("device.log"))), expected);

    // What the device stored gives the very same pages.
    const auto stored = RunProcess(kFlash, {"--dry-run", Path("received.hex")}, kRunLimitMs);
    EXPECT_EQ(Lines(stored.Out), pages) << stored.Err;
}

TEST_F(Flash, ASilentDeviceEndsWithNoResponseAndAFailure)
{
    DevsimProcess device(kDevsim, {"--silent", "--log", Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 5);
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
    EXPECT_EQ(missing.ExitStatus, 4);
    EXPECT_NE(missing.Err.find("Unable to open com port (win error code: "), std::string::npos) << missing.Err;

    const auto usage = RunProcess(kFlash, {"--port", Path("no-such-port")}, kRunLimitMs);
    EXPECT_EQ(usage.ExitStatus, 2);
}

TEST_F(Flash, ADeviceThatHangsUpDuringTheTransferIsReported)
{
    DevsimProcess device(kDevsim, {"--hangup-after", "10"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 7) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("quillon-flash: "), std::string::npos);
    EXPECT_EQ(run.Out.find("DONE"), std::string::npos);
}

// The file is checked whole before any port is touched: a bad one costs the device nothing,
// not even the probe, and a port that does not exist is never reached.
TEST_F(Flash, ABadFileIsReportedBeforeAnyPortIsTouched)
{
    // The fifth line's first data digit changed: its checksum no longer matches.
    std::vector<std::string> lines = Lines(ReadFile(image));
    ASSERT_GT(lines.size(), 5u);
    char& digit = lines[4][9];
    digit = digit == '0' ? '1' : '0';
    std::string damaged;
    for (const std::string& line : lines) damaged += line + "\n";
    const std::string damagedFile = folder.Write("damaged.hex", damaged);

    DevsimProcess device(kDevsim, {"--log", Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {damagedFile, damagedFile + ": Invalid HEX file: line 5: the record's checksum does not match"},
        {Path("absent.hex"), Path("absent.hex") + ": No file of this name (it cannot be opened for reading)"},
        {Path("firmware.HEX"), Path("firmware.HEX") + ": Error in Filename (the name must end in \".hex\")"},
    };
    for (const auto& c : cases) {
        for (const std::string& port : {device.Path(), Path("no-such-port")}) {
            const auto run = RunProcess(kFlash, {"--port", port, c.file}, kRunLimitMs);
            EXPECT_EQ(run.ExitStatus, 3) << run.Out << run.Err;
            EXPECT_EQ(run.Err, "quillon-flash: " + c.says + "\n");
            EXPECT_EQ(run.Out, "ERROR\n");
        }
    }
    device.Stop();
    EXPECT_EQ(ReadFile(Path("device.log")), "");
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
