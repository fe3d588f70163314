// The station's records as downloads: CSV a spreadsheet reads as the records say, and
// cannot be made to run a formula by a name in a record; JSON lines as a log holds them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "station/RecordTable.h"

namespace quillon::station {
namespace {

using Json = nlohmann::json;

Records Of(const std::vector<Json>& records)
{
    Records shared;
    for (const Json& record : records) shared.push_back(std::make_shared<const Json>(record));
    return shared;
}

TEST(RecordTable, AFieldIsQuotedWhereItMustBeAndItsQuotesDoubled)
{
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a, b", "\"a, b\""},
        {"say \"N\"", "\"say \"\"N\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {" spaced ", " spaced "},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(RecordTable, TheCsvHasARowPerRecordWithTheKnownFieldsFirstThenTheOthers)
{
    const Records records = Of({
        {{"tool_version", "0.1"},
         {"started", "2024-05-17T09:41:07.250Z"},
         {"outcome", "done"},
         {"exit_status", 0},
         {"port", "/dev/ttyUSB0"},
         {"port_by_id", nullptr},
         {"boot_software", "1.07"},
         {"pages_sent", 64},
         {"seconds", 12.5},
         {"message", "the device took all 64 pages, and the finish command"},
         {"advice", Json::array()}},
        {{"outcome", "device-refused"},
         {"exit_status", 6},
         {"attempt", 2},
         {"station", "line 3"},
         {"message", "page 5 of 64: the device answered \"N\""},
         {"advice", Json::array({"Check the image.", "Try another board."})}},
    });
    const std::string csv = RecordsCsv(records);
    EXPECT_EQ(
        csv,
        "record,started,ended,outcome,exit_status,port,port_by_id,usb_serial,attempt,final,boot_software,file,sha256,"
        "pages_sent,pages,bytes_sent,image_bytes,resends,not_programmed,seconds,message,advice,station\r\n"
        "1,2024-05-17T09:41:07.250Z,,done,0,/dev/ttyUSB0,,,,,1.07,,,64,,,,,,12.5,"
        "\"the device took all 64 pages, and the finish command\",,\r\n"
        "2,,,device-refused,6,,,,2,,,,,,,,,,,,\"page 5 of 64: the device answered \"\"N\"\"\","
        "\"Check the image.\nTry another board.\",line 3\r\n");
}

TEST(RecordTable, ATextASpreadsheetWouldTakeForAFormulaIsWrittenAfterAQuote)
{
    const struct {
        Json value;
        const char* cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-1+2", "'-1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "'\tTAB"},
        {Json::array({"=1", "fine"}), "\"'=1\nfine\""},
        {-3, "-3"},  // a number is a number
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        const std::string csv = RecordsCsv(Of({{{"file", c.value}}}));
        const std::string row = csv.substr(csv.find("\r\n") + 2);
        // record, started, ended, outcome, exit_status, port, port_by_id, usb_serial,
        // attempt, final, boot_software, then file.
        EXPECT_EQ(row, "1,,,,,,,,,,," + std::string(c.cell) + ",,,,,,,,,,\r\n") << c.value.dump();
    }
}

TEST(RecordTable, BytesThatAreNoUtf8BecomeReplacementCharactersInBoth)
{
    const Records records = Of({{{"file", std::string("/work/caf\xE9.hex")}}});
    EXPECT_NE(RecordsCsv(records).find("/work/caf\xEF\xBF\xBD.hex"), std::string::npos);
    EXPECT_EQ(RecordsJsonLines(records), "{\"file\":\"/work/caf\xEF\xBF\xBD.hex\"}\n");
}

TEST(RecordTable, JsonLinesAreTheRecordsOneALineAsTheyAre)
{
    const std::vector<Json> records = {
        {{"outcome", "done"}, {"seconds", 12.5}, {"advice", Json::array()}},
        {{"outcome", "device-refused"}, {"message", "two\nlines"}, {"port", nullptr}},
    };
    const std::string lines = RecordsJsonLines(Of(records));
    std::istringstream stream(lines);
    std::string line;
    std::vector<Json> read;
    while (std::getline(stream, line)) read.push_back(Json::parse(line));
    EXPECT_EQ(read, records);
    EXPECT_EQ(RecordsJsonLines({}), "");
}

TEST(RecordTable, UtcTimesAreReadAsTheRecordWritesThem)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1970-01-01T00:00:00.000Z", 0.0},
        {"2024-05-17T09:41:07.250Z", 1715938867.25},
        {"2024-02-29T23:59:59.999Z", 1709251199.999},
        {"2023-02-29T00:00:00.000Z", std::nullopt},
        {"2024-05-17T09:41:07Z", std::nullopt},
        {"2024-05-17T09:41:07.250Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto seconds = UtcSeconds(c.text);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.text;
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-6) << c.text;
        }
    }
}

}  // namespace
}  // namespace quillon::station
