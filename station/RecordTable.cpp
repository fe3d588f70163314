/*
 * Turns records held as JSON into text for download, and reads a UTC timestamp into seconds. Both
 * exports write values through one JSON writer, so they treat broken text alike. The CSV is made
 * in two passes over the records: the first gathers the columns, the second writes the rows, each
 * value going from JSON to cell text, then past the formula guard, then through the quoting.
 * Nothing is kept between calls.
 */
#include "station/RecordTable.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <set>

namespace quillon::station {

namespace {

using Json = nlohmann::json;

// The record's fields as quillon-flash writes them, then those a station's log adds.
constexpr std::array<std::string_view, 21> kKnownFields{
    "started",    "ended",       "outcome",       "exit_status",    "port",    "port_by_id", "usb_serial",
    "attempt",    "final",       "boot_software", "file",           "sha256",  "pages_sent", "pages",
    "bytes_sent", "image_bytes", "resends",       "not_programmed", "seconds", "message",    "advice",
};

std::string Dumped(const Json& value)
{
    // The indent of -1 keeps a value on one line. The default error handler would throw on a byte
    // that is no UTF-8, and one such name would end the whole export.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A value as its cell's text.
std::string CellText(const Json& value)
{
    if (value.is_null()) return {};
    if (value.is_string()) {
        // Through the JSON writer and back, so that a byte that is no UTF-8 is U+FFFD here too.
        return Json::parse(Dumped(value)).get<std::string>();
    }
    if (value.is_array()) {
        std::string text;
        for (const Json& item : value) {
            if (!text.empty()) text += '\n';
            text += CellText(item);
        }
        return text;
    }
    return Dumped(value);
}

bool LooksLikeFormula(const Json& value)
{
    // Numbers are let through, so the number -5 stays a number in the spreadsheet, while the text
    // "-5" gets the guard.
    if (!value.is_string() && !value.is_array()) return false;
    const std::string text = CellText(value);
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

std::string RecordsJsonLines(const Records& records)
{
    std::string text;
    for (const auto& record : records) text += Dumped(*record) + '\n';
    return text;
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    // Doubles the quotes inside: a"b comes out as "a""b".
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string RecordsCsv(const Records& records)
{
    std::vector<std::string> columns(kKnownFields.begin(), kKnownFields.end());
    // tool_version is the same in every row of one program; it stays in the JSON lines.
    std::set<std::string> others;
    // The set gives a field held by many records one column only, and sorts the names.
    for (const auto& record : records) {
        if (!record->is_object()) continue;
        for (const auto& [key, value] : record->items())
            if (key != "tool_version" && std::find(kKnownFields.begin(), kKnownFields.end(), key) == kKnownFields.end())
                others.insert(key);
    }
    columns.insert(columns.end(), others.begin(), others.end());

    std::string text = "record";
    for (const std::string& column : columns) text += ',' + CsvField(column);
    text += "\r\n";
    std::uint64_t number = 0;
    for (const auto& record : records) {
        text += std::to_string(++number);
        for (const std::string& column : columns) {
            text += ',';
            // A record that is no object still gets its number and a row of empty cells, so the
            // rows keep one width. The test for the key must come first: operator[] on a const
            // object requires that it exists.
            if (!record->is_object() || !record->contains(column)) continue;
            const Json& value = (*record)[column];
            // The guard goes in before the quoting and so lands inside the field: =A1,B1 becomes
            // "'=A1,B1".
            text += CsvField((LooksLikeFormula(value) ? "'" : "") + CellText(value));
        }
        text += "\r\n";
    }
    return text;
}

std::optional<double> UtcSeconds(std::string_view text)
{
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int consumed = 0;
    const std::string copy(text);
    // The %n is not counted among the 7 conversions and stays 0 when the Z is missing, so
    // comparing it with the length refuses both a missing Z and trailing text. The length of 24
    // refuses a shortened field such as T9:41.
    if (std::sscanf(copy.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u.%3uZ%n", &year, &month, &day, &hour, &minute, &second,
                    &millisecond, &consumed) != 7 ||
        consumed != static_cast<int>(copy.size()) || copy.size() != 24)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    // The calendar check refuses 30 February; second 60 is let in for a leap second.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const auto days = sys_days{date}.time_since_epoch().count();
    // For 2024-05-17T09:41:07.250Z: 19860 days give 1715904000, the time of day 34867.25, together
    // 1715938867.25.
    return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + millisecond / 1000.0;
}

}  // namespace quillon::station
