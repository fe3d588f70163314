// The station's log as a power cut leaves it: read back without losing a whole line, a
// torn last line left out and then cut off, so that the next record starts on a line of its
// own; a line in the middle that is no record skipped and named; and a write that cannot
// reach the disk said so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "flash/StationLog.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

const std::string kFirst = R"({"outcome":"done","port":"/dev/ttyUSB0"})";
const std::string kSecond = R"({"outcome":"device-refused","port":"/dev/ttyUSB1"})";

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> Outcomes(const StationLogRead& read)
{
    std::vector<std::string> outcomes;
    for (const nlohmann::json& record : read.Records) outcomes.push_back(record.value("outcome", "?"));
    return outcomes;
}

TEST(StationLog, ReadsBackEveryWholeLineAndNamesWhatItLeftOut)
{
    const std::string overlong(2 << 20, 'x');  // longer than any record
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> outcomes;
        bool torn;
        std::vector<std::size_t> badLines;
    } cases[] = {
        {"an empty file", "", {}, false, {}},
        {"two records", kFirst + "\n" + kSecond + "\n", {"done", "device-refused"}, false, {}},
        {"a torn last line", kFirst + "\n" + kSecond.substr(0, 20), {"done"}, true, {}},
        {"a last record without its line end", kFirst + "\n" + kSecond, {"done", "device-refused"}, false, {}},
        {"zeros where the last record was to be", kFirst + "\n" + std::string(300, '\0'), {"done"}, true, {}},
        {"a torn line only", kFirst.substr(0, 10), {}, true, {}},
        {"a line that is not JSON in the middle",
         kFirst + "\nnot json\n" + kSecond + "\n",
         {"done", "device-refused"},
         false,
         {2}},
        {"JSON that is no object", "[1, 2]\n" + kFirst + "\n42\n", {"done"}, false, {1, 3}},
        {"a line far longer than any record", overlong + "\n" + kFirst + "\n", {"done"}, false, {1}},
        {"blank lines", "\n" + kFirst + "\n \n\n" + kSecond + "\n", {"done", "device-refused"}, false, {}},
        {"line ends of another system", kFirst + "\r\n" + kSecond + "\r\n", {"done", "device-refused"}, false, {}},
    };
    for (const auto& c : cases) {
        TempFolder folder("quillon-station-log");
        const StationLogRead read = ReadStationLog(folder.Write("line.jsonl", c.text));
        EXPECT_EQ(read.Error, "") << c.what;
        EXPECT_EQ(Outcomes(read), c.outcomes) << c.what;
        EXPECT_EQ(read.TornTail, c.torn) << c.what;
        EXPECT_EQ(read.BadLines, c.badLines) << c.what;
    }
}

TEST(StationLog, AMissingFileHoldsNoRecordsAndIsMadeByTheFirstAppend)
{
    TempFolder folder("quillon-station-log");
    const std::string path = folder.Path("line.jsonl");
    const StationLogRead before = ReadStationLog(path);
    EXPECT_EQ(before.Error, "");
    EXPECT_TRUE(before.Records.empty());

    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    EXPECT_EQ(log->CutTail(), "");
    ASSERT_TRUE(log->Append(nlohmann::json::parse(kFirst), error)) << error;
    ASSERT_TRUE(log->Append(nlohmann::json::parse(kSecond), error)) << error;
    // Written as it goes: read back while the log is still open.
    EXPECT_EQ(FileText(path), kFirst + "\n" + kSecond + "\n");
    EXPECT_EQ(Outcomes(ReadStationLog(path)), (std::vector<std::string>{"done", "device-refused"}));
}

// After a power cut the station starts again on the same log: a torn last line is cut off
// (and shown), a whole record that lost only its line end is kept, and either way the next
// record is a line of its own, so that the log reads back whole.
TEST(StationLog, TheNextRecordAfterAPowerCutStartsOnALineOfItsOwn)
{
    const struct {
        const char* what;
        std::string text;
        std::string cut;
        std::string after;  // the file after one more record
    } cases[] = {
        {"a torn last line", kFirst + "\n" + kSecond.substr(0, 20), kSecond.substr(0, 20),
         kFirst + "\n" + kSecond + "\n"},
        {"zeros at the end", kFirst + "\n" + std::string(64, '\0'), std::string(64, '\0'),
         kFirst + "\n" + kSecond + "\n"},
        {"a record without its line end", kFirst, "", kFirst + "\n" + kSecond + "\n"},
        {"a whole log", kFirst + "\n", "", kFirst + "\n" + kSecond + "\n"},
    };
    for (const auto& c : cases) {
        TempFolder folder("quillon-station-log");
        const std::string path = folder.Write("line.jsonl", c.text);
        std::string error;
        const std::unique_ptr<StationLog> log = StationLog::Open(path, error);
        ASSERT_TRUE(log) << c.what << ": " << error;
        EXPECT_EQ(log->CutTail(), c.cut) << c.what;
        ASSERT_TRUE(log->Append(nlohmann::json::parse(kSecond), error)) << c.what << ": " << error;
        EXPECT_EQ(FileText(path), c.after) << c.what;
        const StationLogRead read = ReadStationLog(path);
        EXPECT_FALSE(read.TornTail) << c.what;
        EXPECT_TRUE(read.BadLines.empty()) << c.what;
    }
}

// A line in the middle that is no record is left as it is: the log is the station's
// history, and only a person knows what that line was.
TEST(StationLog, ALineThatIsNoRecordInTheMiddleIsLeftAsItIs)
{
    TempFolder folder("quillon-station-log");
    const std::string text = kFirst + "\nedited by hand\n";
    const std::string path = folder.Write("line.jsonl", text);
    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    ASSERT_TRUE(log->Append(nlohmann::json::parse(kSecond), error)) << error;
    EXPECT_EQ(FileText(path), text + kSecond + "\n");
}

TEST(StationLog, AFileThatIsNoLogIsNotCutNorWrittenTo)
{
    TempFolder folder("quillon-station-log");
    const std::string text(3 << 20, 'x');  // a line far longer than any record, without an end
    const std::string path = folder.Write("image.bin", text);
    std::string error;
    EXPECT_FALSE(StationLog::Open(path, error));
    EXPECT_EQ(error, "cannot use \"" + path +
                         "\" as the log: it ends in a line longer than any record, and is no station's log");
    EXPECT_EQ(FileText(path).size(), text.size());

    // A folder that does not exist: named with the system's reason.
    const std::string nowhere = folder.Path("no-such-folder/line.jsonl");
    EXPECT_FALSE(StationLog::Open(nowhere, error));
    EXPECT_EQ(error.rfind("cannot open the log \"" + nowhere + "\": ", 0), 0u) << error;
}

TEST(StationLog, AnyTextKeepsARecordOneValidLine)
{
    TempFolder folder("quillon-station-log");
    const std::string path = folder.Path("line.jsonl");
    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    nlohmann::json record = nlohmann::json::parse(kFirst);
    record["message"] = "cannot open /dev/a\"b\nc";
    record["file"] = folder.Path("bad") + "\xff.hex";  // bytes that are no UTF-8
    ASSERT_TRUE(log->Append(record, error)) << error;
    const StationLogRead read = ReadStationLog(path);
    ASSERT_EQ(read.Records.size(), 1u);
    EXPECT_EQ(read.Records[0]["message"], "cannot open /dev/a\"b\nc");
    EXPECT_EQ(read.Records[0]["file"], folder.Path("bad") + "\xef\xbf\xbd.hex");
}

// /dev/full takes every open and refuses every write, as a full disk does; read, it gives
// zeros without end.
TEST(StationLog, AFullDiskIsSaidAndReadingADeviceEndsAtOnce)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const StationLogRead read = ReadStationLog("/dev/full");
    EXPECT_EQ(read.Error, "");
    EXPECT_TRUE(read.Records.empty());

    std::string error;
    const std::unique_ptr<StationLog> log = StationLog::Open("/dev/full", error);
    ASSERT_TRUE(log) << error;
    EXPECT_FALSE(log->Append(nlohmann::json::parse(kFirst), error));
    EXPECT_EQ(error, "cannot write to the log \"/dev/full\": No space left on device");

    // A device that takes everything has nothing to flush to a disk: no failure.
    const std::unique_ptr<StationLog> null = StationLog::Open("/dev/null", error);
    ASSERT_TRUE(null) << error;
    EXPECT_TRUE(null->Append(nlohmann::json::parse(kFirst), error)) << error;
}

}  // namespace
}  // namespace quillon::test
