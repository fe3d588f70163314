#pragma once
// The station's log (--log FILE): one JSON object per line, each board's record appended
// and on the disk before the next board starts, so that a power cut loses at most the
// board that was running; read back whole when the station starts again, so that it
// carries on from it.
//
// A power cut during a write leaves a torn last line: the reader leaves it out (TornTail)
// without losing a line before it, and Open cuts it off (CutTail tells what it was), so
// that the file stays one JSON object per line for any reader (jq, the station's page) and
// the next record starts on a line of its own. A line in the middle that is no JSON object
// (an edit by hand, a disk's fault) is left as it is, skipped and named (BadLines).
#include <cstddef>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillon {

struct StationLogRead {
    std::vector<nlohmann::json> Records;  // the whole lines that are JSON objects, in order
    // The last line is not whole (no line end) and no JSON object: a write cut short by a
    // power cut or a crash, or one being made at this moment. Left out of Records.
    bool TornTail = false;
    // The lines (from 1) before the last that are no JSON object, left out of Records;
    // blank lines are skipped without a word.
    std::vector<std::size_t> BadLines;
    std::string Error;  // why the file could not be read; empty when it could
};

// A missing file: no records, no error. A path that is no regular file (a pipe, /dev/full)
// holds nothing to read back: no records, no error.
StationLogRead ReadStationLog(const std::string& path);

class StationLog {
public:
    // Opens the log to append to, creating it when it is missing; a torn last line is cut
    // off. Null, with the reason in `error` ("cannot write the log to \"x\": ..."), when the
    // file cannot be opened.
    static std::unique_ptr<StationLog> Open(const std::string& path, std::string& error);
    ~StationLog();
    StationLog(const StationLog&) = delete;
    StationLog& operator=(const StationLog&) = delete;

    // Writes the record as one line and returns once it is on the disk. False, with the
    // system's reason in `error`, when it is not; the next record then starts on a fresh
    // line all the same.
    bool Append(const nlohmann::json& record, std::string& error);

    const std::string& Path() const { return path_; }
    // The torn last line that Open cut off; empty when there was none.
    const std::string& CutTail() const { return cutTail_; }

private:
    StationLog(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}

    std::string path_;
    std::FILE* file_;
    std::string cutTail_;
    bool freshLineFirst_ = false;  // the file does not end in a line end: the next record needs one first
};

}  // namespace quillon
