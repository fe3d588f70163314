// The run's record as JSON, written by nlohmann-json: one line, the fields in the order of
// their names, times in UTC with milliseconds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "flash/RunRecord.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "unknown"
#endif

namespace quillon {

namespace {

using Json = nlohmann::json;

Json TextOrNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

// A number of seconds to two decimals; a whole number as one ("2", not "2.0").
Json Seconds(double seconds)
{
    const double rounded = std::round(seconds * 100) / 100;
    if (rounded == std::trunc(rounded) && std::abs(rounded) < 1e15) return Json(static_cast<std::int64_t>(rounded));
    return Json(rounded);
}

}  // namespace

std::string UtcTimeText(double secondsSinceEpoch)
{
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds{std::llround(secondsSinceEpoch * 1000)}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

Json RecordObject(const RunRecord& record)
{
    Json object = Json::object();
    object["tool_version"] = QUILLON_VERSION;
    object["started"] = record.StartedAt > 0 ? Json(UtcTimeText(record.StartedAt)) : Json(nullptr);
    object["ended"] = record.EndedAt > 0 ? Json(UtcTimeText(record.EndedAt)) : Json(nullptr);
    object["outcome"] = record.Outcome;
    object["exit_status"] = record.Status;
    object["port"] = TextOrNull(record.Port);
    object["port_by_id"] = TextOrNull(record.PortById);
    object["usb_serial"] = TextOrNull(record.UsbSerial);
    object["boot_software"] = TextOrNull(record.BootVersion);
    if (!record.Query) {
        object["file"] = record.File;
        object["sha256"] = record.Sha256;
        object["pages_sent"] = record.Figures.PagesSent;
        object["pages"] = record.Figures.Pages;
        object["bytes_sent"] = record.Figures.BytesSent;
        object["image_bytes"] = record.Figures.Bytes;
        object["resends"] = record.Figures.Resends;
        object["not_programmed"] = record.Figures.NotProgrammed;
    }
    object["seconds"] = Seconds(record.Figures.Seconds);
    object["message"] = record.Message;
    object["advice"] = record.Advice;
    object["attempt"] = record.Attempt;
    object["final"] = record.Final;
    return object;
}

std::string RecordJson(const RunRecord& record)
{
    // A name or a message may hold bytes that are no UTF-8 (a file name from another
    // system): each is written as U+FFFD rather than refused.
    return RecordObject(record).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quillon
