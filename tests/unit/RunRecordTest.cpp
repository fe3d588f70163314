// quillon-flash's JSON record as a production line reads it back: its fields and their
// kinds for an upgrade and for a query, the times in UTC to the millisecond, and any
// name or message written so that the line stays one valid JSON object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "flash/RunRecord.h"

namespace quillon::test {
namespace {

TEST(RunRecord, TimesAreUtcToTheMillisecond)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {1715938867.25, "2024-05-17T09:41:07.250Z"},
        {1709251199.0, "2024-02-29T23:59:59.000Z"},    // a leap day
        {946684799.9996, "2000-01-01T00:00:00.000Z"},  // rounded to the millisecond, into the next year
        {0.001, "1970-01-01T00:00:00.001Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(UtcTimeText(c.seconds), c.text) << c.seconds;
}

TEST(RunRecord, AnUpgradeHasEveryFieldAndAQueryNoneOfTheFilesOrPages)
{
    RunRecord record;
    record.Outcome = "device-refused";
    record.Status = 6;
    record.Message = "the device on /dev/ttyUSB0 did not take page 3 of 64";
    record.Advice = {"upgrade it again"};
    record.Port = "/dev/ttyUSB0";
    record.BootVersion = "1.07";
    record.File = "/home/line/firmware.hex";
    record.Sha256 = std::string(64, 'a');
    record.StartedAt = 1715938867.25;
    record.EndedAt = 1715938869.5;
    record.Figures.PagesSent = 3;
    record.Figures.Pages = 64;
    record.Figures.BytesSent = 768;
    record.Figures.Bytes = 16384;
    record.Figures.Resends = 1;
    record.Figures.Seconds = 2.25;

    const std::string line = RecordJson(record);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_EQ(json["outcome"], "device-refused");
    EXPECT_EQ(json["exit_status"], 6);
    EXPECT_EQ(json["started"], "2024-05-17T09:41:07.250Z");
    EXPECT_EQ(json["ended"], "2024-05-17T09:41:09.500Z");
    EXPECT_EQ(json["port"], "/dev/ttyUSB0");
    EXPECT_TRUE(json["port_by_id"].is_null());
    EXPECT_EQ(json["boot_software"], "1.07");
    EXPECT_EQ(json["file"], "/home/line/firmware.hex");
    EXPECT_EQ(json["pages_sent"], 3);
    EXPECT_EQ(json["pages"], 64);
    EXPECT_EQ(json["bytes_sent"], 768);
    EXPECT_EQ(json["image_bytes"], 16384);
    EXPECT_EQ(json["resends"], 1);
    EXPECT_EQ(json["not_programmed"], 0);
    EXPECT_EQ(json["seconds"], 2.25);
    EXPECT_EQ(json["advice"], nlohmann::json::array({"upgrade it again"}));
    EXPECT_TRUE(json.contains("tool_version"));
    // Whole seconds are written as whole numbers, as before: "seconds":2.
    record.Figures.Seconds = 2.001;
    EXPECT_NE(RecordJson(record).find("\"seconds\":2,"), std::string::npos) << RecordJson(record);

    record.Query = true;
    const nlohmann::json query = nlohmann::json::parse(RecordJson(record));
    for (const char* absent :
         {"file", "sha256", "pages_sent", "pages", "bytes_sent", "image_bytes", "resends", "not_programmed"})
        EXPECT_FALSE(query.contains(absent)) << absent;

    // Not started (a file refused before the run): no times.
    record.StartedAt = record.EndedAt = 0;
    EXPECT_TRUE(nlohmann::json::parse(RecordJson(record))["started"].is_null());
}

TEST(RunRecord, AnyTextKeepsTheRecordOneValidLine)
{
    RunRecord record;
    record.Message = "cannot open /dev/a\"b\nc\x01";
    record.File = "firmware/bad\xff\xfe.hex";  // bytes that are no UTF-8, from a file name
    const std::string line = RecordJson(record);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find(R"("cannot open /dev/a\"b\nc\u0001")"), std::string::npos) << line;
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_EQ(json["message"], record.Message);
    EXPECT_EQ(json["file"], "firmware/bad\xef\xbf\xbd\xef\xbf\xbd.hex");
}

}  // namespace
}  // namespace quillon::test
