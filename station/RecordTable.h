#pragma once
// The station's records as a user downloads them: as JSON lines, one record a line as a
// log holds them, and as CSV for a spreadsheet, a row a record. Plain functions over the
// records (nlohmann-json objects).
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::station {

using Records = std::vector<std::shared_ptr<const nlohmann::json>>;

// Each record as one line of JSON, in order; a name or message that is no UTF-8 has each
// such byte written as U+FFFD.
std::string RecordsJsonLines(const Records& records);

// A header row and a row per record (RFC 4180: CR LF line ends, fields with a comma, a
// quote or a line end quoted, quotes doubled). The first column is the record's number
// (from 1); then the fields quillon-flash writes and its log keeps, then any other field the
// records hold (a log's), in the order of their names. A field a record lacks, or null,
// is an empty cell; a list's items are one cell, a line each; an object is its JSON text.
// A text that a spreadsheet would take for a formula (starting with =, +, -, @, a tab or
// a carriage return) is written after a single quote, so that opening the file runs
// nothing.
std::string RecordsCsv(const Records& records);

// One field as the CSV holds it, quoted where it must be.
std::string CsvField(std::string_view text);

// "2024-05-17T09:41:07.250Z" as seconds since the epoch; nothing for another text.
std::optional<double> UtcSeconds(std::string_view text);

}  // namespace quillon::station
