#include "flash/StationLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/DiskFile.h"
#include "platform/FileName.h"

namespace quillon {

namespace {

// Far longer than any record: a longer line is no record, and is not held in memory whole.
constexpr std::size_t kLongestLine = 1 << 20;
constexpr std::size_t kChunk = 1 << 16;

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

bool Blank(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// The line as a record: a JSON object, or nothing.
std::optional<nlohmann::json> RecordIn(std::string line)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// The file's last line (after its last line end), read from the end; nothing when the
// file is longer than kLongestLine without a line end in its last kLongestLine bytes.
std::optional<std::string> LastLine(std::ifstream& file, std::uintmax_t size)
{
    std::string tail;
    std::uintmax_t end = size;
    while (end > 0 && tail.size() <= kLongestLine) {
        const std::uintmax_t begin = end > kChunk ? end - kChunk : 0;
        std::string chunk(static_cast<std::size_t>(end - begin), '\0');
        file.seekg(static_cast<std::streamoff>(begin));
        if (!file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) return std::nullopt;
        const std::size_t lineEnd = chunk.rfind('\n');
        if (lineEnd != std::string::npos) return chunk.substr(lineEnd + 1) + tail;
        tail = chunk + tail;
        end = begin;
    }
    if (tail.size() > kLongestLine) return std::nullopt;
    return tail;
}

}  // namespace

StationLogRead ReadStationLog(const std::string& path)
{
    StationLogRead read;
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(FilePath(path), code);
    if (status.type() == std::filesystem::file_type::not_found) return read;
    if (code) {
        read.Error = "cannot read the log " + Quoted(path) + ": " + code.message();
        return read;
    }
    // /dev/full reads as zeros without end, a pipe waits for its writer: nothing to read back.
    if (!std::filesystem::is_regular_file(status)) return read;
    std::ifstream file(FilePath(path), std::ios::binary);
    if (!file) {
        read.Error = "cannot read the log " + Quoted(path) + ": " + std::strerror(errno);
        return read;
    }

    std::string line;
    bool tooLong = false;  // the line has passed kLongestLine: no record, and not kept
    std::size_t number = 0;
    const auto take = [&] {
        ++number;
        if (!tooLong && Blank(line)) return;
        if (std::optional<nlohmann::json> record = tooLong ? std::nullopt : RecordIn(line))
            read.Records.push_back(std::move(*record));
        else
            read.BadLines.push_back(number);
    };
    std::string chunk(kChunk, '\0');
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        for (std::size_t at = 0; at < got;) {
            const char* start = chunk.data() + at;
            const auto* lineEnd = static_cast<const char*>(std::memchr(start, '\n', got - at));
            const std::size_t count = lineEnd ? static_cast<std::size_t>(lineEnd - start) : got - at;
            if (!tooLong && line.size() + count <= kLongestLine)
                line.append(start, count);
            else
                tooLong = true, line.clear();
            at += count;
            if (!lineEnd) break;
            take();
            line.clear();
            tooLong = false;
            ++at;
        }
    }
    if (file.bad()) {
        read.Error = "cannot read the log " + Quoted(path) + ": " + std::strerror(errno);
        return read;
    }
    // The last line without its line end: whole when it is a record all the same.
    if (tooLong || !Blank(line)) {
        if (std::optional<nlohmann::json> record = tooLong ? std::nullopt : RecordIn(line))
            read.Records.push_back(std::move(*record));
        else
            read.TornTail = true;
    }
    return read;
}

std::unique_ptr<StationLog> StationLog::Open(const std::string& path, std::string& error)
{
    const std::filesystem::path file = FilePath(path);
    std::error_code code;
    std::string cut;
    bool freshLine = false;
    if (std::filesystem::is_regular_file(file, code)) {
        const std::uintmax_t size = std::filesystem::file_size(file, code);
        std::ifstream in(file, std::ios::binary);
        std::optional<std::string> last;
        if (code) {
            error = "cannot read the log " + Quoted(path) + ": " + code.message();
        } else if (!in) {
            error = "cannot read the log " + Quoted(path) + ": " + std::strerror(errno);
        } else if (last = LastLine(in, size); !last) {
            error = "cannot use " + Quoted(path) +
                    " as the log: it ends in a line longer than any record, and is no station's log";
        }
        if (!last) return nullptr;
        in.close();  // before the file is cut, on a system that minds the file held open
        if (RecordIn(*last)) {
            freshLine = !last->empty();  // a whole record without its line end
        } else if (!last->empty()) {
            std::filesystem::resize_file(file, size - last->size(), code);
            if (code) {
                error = "cannot cut the torn last line off the log " + Quoted(path) + ": " + code.message();
                return nullptr;
            }
            cut = *last;
        }
    }
    std::string reason;
    std::FILE* opened = OpenToAppend(path, reason);
    if (!opened) {
        error = "cannot open the log " + Quoted(path) + ": " + reason;
        return nullptr;
    }
    std::unique_ptr<StationLog> log(new StationLog(path, opened));
    log->cutTail_ = std::move(cut);
    log->freshLineFirst_ = freshLine;
    // The cut is as lasting as the records after it.
    if (!log->cutTail_.empty() && !FlushToDisk(opened, reason)) {
        error = "cannot cut the torn last line off the log " + Quoted(path) + ": " + reason;
        return nullptr;
    }
    return log;
}

StationLog::~StationLog()
{
    std::fclose(file_);
}

bool StationLog::Append(const nlohmann::json& record, std::string& error)
{
    // Text that is no UTF-8 (a file name from another system) is written as U+FFFD, as the
    // --json record writes it.
    const std::string line =
        (freshLineFirst_ ? "\n" : "") + record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // A write that failed may have left part of the line: the next starts on a line of its own.
    freshLineFirst_ = true;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
        error = "cannot write to the log " + Quoted(path_) + ": " + std::strerror(errno);
        std::clearerr(file_);
        return false;
    }
    std::string reason;
    if (!FlushToDisk(file_, reason)) {
        error = "cannot write to the log " + Quoted(path_) + ": " + reason;
        std::clearerr(file_);
        return false;
    }
    freshLineFirst_ = false;
    return true;
}

}  // namespace quillon
