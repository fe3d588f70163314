/*
 * Turns the events of station runs into tile state, running totals and JSON messages for a
 * publisher. An event method looks its tile up through TileOf, changes it and ends in Changed,
 * which publishes the tile's whole view. RunStarted resets a tile for a new run, and Ended closes
 * that run, handing its record and gathered trace to AddRecord, which counts, numbers and
 * publishes them. Tiles and traces share one index, and nothing here locks, so calls must not
 * overlap.
 */
#include "station/StationModel.h"

#include <algorithm>
#include <cmath>

#include "station/RecordTable.h"

namespace quillon::station {

namespace {

using Json = nlohmann::json;

// A missing field and one of another type both give empty text, so a record with an unexpected
// shape doesn't throw from here.
std::string TextField(const Json& record, const char* name)
{
    const auto found = record.find(name);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double NumberField(const Json& record, const char* name)
{
    const auto found = record.find(name);
    return found != record.end() && found->is_number() ? found->get<double>() : 0.0;
}

Json TextOrNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

// Takes a copy, so sorting leaves the caller's list in its order. The list must not be empty, or
// middle - 1 would wrap around; Count checks that first. For 30, 10, 20, 40 the middle is 2, and
// the result is (20 + 30) / 2 = 25.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

const char* StateName(TileState state)
{
    switch (state) {
    case TileState::Idle:
        return "idle";
    case TileState::Searching:
        return "searching";
    case TileState::Probing:
        return "probing";
    case TileState::Running:
        return "running";
    case TileState::Waiting:
        return "waiting";
    case TileState::Done:
        return "done";
    case TileState::Failed:
        return "error";
    case TileState::Interrupted:
        return "interrupted";
    }
    // Reached only by a value outside the enum, since every named state returns above.
    return "idle";
}

StationModel::StationModel(Settings settings, Clock clock, Publish publish)
    : settings_(std::move(settings)), clock_(std::move(clock)), publish_(std::move(publish))
{
    for (const std::string& name : settings_.Slots) {
        Tile tile;
        tile.Name = name;
        tiles_.push_back(tile);
    }
    // One trace per tile at the same index. Neither list changes size afterwards, so an index that
    // TileOf accepts is valid for traces_ too.
    traces_.resize(tiles_.size());
}

Tile* StationModel::TileOf(std::size_t tile)
{
    return tile < tiles_.size() ? &tiles_[tile] : nullptr;
}

void StationModel::Changed(std::size_t tile)
{
    if (publish_) publish_({Update::Kind::Tile, tile, TileView(tile).dump(), nullptr, nullptr});
}

// The records take the next numbers in the order given, so they precede those of new runs only if
// this is called before the first run ends.
void StationModel::CarryOn(const std::vector<Json>& records)
{
    for (const Json& record : records) AddRecord(record, {});
}

void StationModel::PublishAll()
{
    if (!publish_) return;
    for (std::size_t tile = 0; tile < tiles_.size(); ++tile) Changed(tile);
    publish_({Update::Kind::Totals, 0, TotalsView().dump(), nullptr, nullptr});
}

void StationModel::RunStarted(std::size_t tile)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    // Starting from a default tile drops whatever the last run left, such as its advice, record
    // number and awaiting-removal flag; only the slot's name is carried over.
    Tile fresh;
    fresh.Name = shown->Name;
    fresh.State = TileState::Searching;
    fresh.StartedAt = clock_();
    *shown = fresh;
    // Lines that came in after the last run ended would otherwise land in this run's record.
    traces_[tile].clear();
    Changed(tile);
}

void StationModel::Searching(std::size_t tile, const std::vector<std::string>& ports)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    shown->State = TileState::Searching;
    // With several ports to search none is settled yet, so the port stays blank until Probing or
    // Found names one.
    shown->Port = ports.size() == 1 ? ports.front() : std::string();
    shown->Identity = {};
    Changed(tile);
}

void StationModel::Probing(std::size_t tile, const std::string& port, const PortIdentity& identity)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    shown->State = TileState::Probing;
    shown->Port = port;
    shown->Identity = identity;
    Changed(tile);
}

void StationModel::Found(std::size_t tile, const std::string& port, const std::string& bootVersion,
                         const PortIdentity& identity)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    shown->State = TileState::Running;
    shown->Port = port;
    shown->Identity = identity;
    shown->BootVersion = bootVersion;
    Changed(tile);
}

void StationModel::PageSent(std::size_t tile, std::uint32_t page, std::uint32_t pages)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    shown->State = TileState::Running;
    shown->Page = page;
    shown->Pages = pages;
    // A newly sent page ends the wait that PageOverdue showed and outdates the last error reply.
    shown->WaitSeconds = 0;
    shown->Note.clear();
    Changed(tile);
}

void StationModel::PageOverdue(std::size_t tile, std::uint32_t page, double seconds)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    shown->State = TileState::Waiting;
    shown->Page = page;
    shown->WaitSeconds = seconds;
    Changed(tile);
}

void StationModel::ErrorReply(std::size_t tile, const std::string& text)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    shown->Note = text;
    Changed(tile);
}

void StationModel::Ended(std::size_t tile, const Json& record)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    const std::string outcome = TextField(record, "outcome");
    // Any other outcome, a missing one included, shows as Failed; "device-refused" does, for
    // example, while Outcome keeps the exact name.
    shown->State = outcome == "done"          ? TileState::Done
                   : outcome == "interrupted" ? TileState::Interrupted
                                              : TileState::Failed;
    shown->Outcome = outcome;
    shown->Message = TextField(record, "message");
    shown->Advice.clear();
    if (const auto advice = record.find("advice"); advice != record.end() && advice->is_array())
        for (const Json& line : *advice)
            if (line.is_string()) shown->Advice.push_back(line.get<std::string>());
    // A record without a version or port leaves what the earlier events showed.
    if (const std::string version = TextField(record, "boot_software"); !version.empty()) shown->BootVersion = version;
    if (const std::string port = TextField(record, "port"); !port.empty()) shown->Port = port;
    shown->Seconds = NumberField(record, "seconds");
    shown->WaitSeconds = 0;
    // The sign is checked before the conversion, as a negative count would wrap to a huge page
    // number. Without a usable count the last page reported stays.
    if (const auto sent = record.find("pages_sent"); sent != record.end() && sent->is_number_integer() && *sent >= 0)
        shown->Page = sent->get<std::uint32_t>();
    AddRecord(record, std::move(traces_[tile]));
    traces_[tile].clear();
    // AddRecord has just raised records_, so it is now this record's number; reading it earlier
    // would give the previous one.
    shown->Record = records_;
    Changed(tile);
}

void StationModel::AwaitRemoval(std::size_t tile)
{
    Tile* shown = TileOf(tile);
    if (!shown) return;
    shown->AwaitingRemoval = true;
    Changed(tile);
}

void StationModel::TraceLine(const std::string& port, const std::string& line)
{
    if (!settings_.Traces) return;
    // A gang's slot is its port; a run over every port is the one slot.
    std::size_t tile = tiles_.size();
    if (tiles_.size() == 1) {
        tile = 0;
    } else {
        for (std::size_t each = 0; each < tiles_.size(); ++each)
            if (tiles_[each].Name == port) tile = each;
    }
    // The tile count serves as "no slot matched", and such a line is dropped.
    if (tile == tiles_.size()) return;
    std::string& trace = traces_[tile];
    // The 1 is for the line break. A line that doesn't fit is dropped whole, but a shorter one may
    // still get in: with a limit of 10 and 6 held, 4 characters are refused and 3 accepted.
    if (trace.size() + line.size() + 1 > settings_.TraceLimit) return;
    trace += line;
    trace += '\n';
}

void StationModel::Count(const Json& record)
{
    ++totals_.Runs;
    const std::string outcome = TextField(record, "outcome");
    // A board is a run in which a device answered; a search that found none is no board.
    if (outcome != "done" && TextField(record, "boot_software").empty()) return;
    // The station's time with boards, from the first one's start to the last one's end.
    const auto started = UtcSeconds(TextField(record, "started"));
    const auto ended = UtcSeconds(TextField(record, "ended"));
    // Records may come in any order, so the span keeps the earliest start and latest end.
    if (started && (firstStart_ == 0 || *started < firstStart_)) firstStart_ = *started;
    if (ended && *ended > lastEnd_) lastEnd_ = *ended;
    // An attempt that another follows ("final": false) is no board's result yet.
    const auto final = record.find("final");
    // A record without a boolean "final" counts as final. This check follows the span update, so a
    // repeated attempt adds its time but no board.
    if (final != record.end() && final->is_boolean() && !final->get<bool>()) return;
    if (outcome == "done") {
        ++totals_.Upgraded;
        doneSeconds_.push_back(NumberField(record, "seconds"));
    } else if (outcome == "interrupted") {
        ++totals_.Interrupted;
    } else {
        ++totals_.Failed;
    }

    // Interrupted boards stay out of the yield but count towards the rate. With 3 upgraded, 1
    // failed and 2 interrupted in 7200 seconds, the yield is 75 percent and the rate 6 * 3600 /
    // 7200 = 3 per hour.
    const std::size_t tried = totals_.Upgraded + totals_.Failed;
    totals_.YieldPercent = tried > 0 ? 100.0 * static_cast<double>(totals_.Upgraded) / static_cast<double>(tried) : -1;
    const double span = lastEnd_ - firstStart_;
    const std::size_t boards = tried + totals_.Interrupted;
    totals_.BoardsPerHour = firstStart_ > 0 && span > 0 ? static_cast<double>(boards) * 3600.0 / span : -1;
    totals_.MedianSeconds = doneSeconds_.empty() ? -1 : Median(doneSeconds_);
}

void StationModel::AddRecord(const Json& record, std::string trace)
{
    Count(record);
    ++records_;
    // Settled before the trace is moved away below, because both the view and the message depend
    // on it.
    const bool hasTrace = settings_.Traces && !trace.empty();
    if (!publish_) return;
    publish_({Update::Kind::Record, records_, RecordView(records_, record, hasTrace).dump(),
              std::make_shared<const Json>(record),
              hasTrace ? std::make_shared<const std::string>(std::move(trace)) : nullptr});
    publish_({Update::Kind::Totals, 0, TotalsView().dump(), nullptr, nullptr});
}

Json StationModel::TileView(std::size_t tile) const
{
    // Unlike the event methods, this throws for an index without a tile.
    const Tile& shown = tiles_.at(tile);
    Json view = Json::object();
    view["index"] = tile;
    view["name"] = shown.Name;
    view["port"] = TextOrNull(shown.Port);
    view["port_by_id"] = TextOrNull(shown.Identity.ById);
    view["usb_serial"] = TextOrNull(shown.Identity.UsbSerial);
    view["state"] = StateName(shown.State);
    view["awaiting_removal"] = shown.AwaitingRemoval;
    view["boot_software"] = TextOrNull(shown.BootVersion);
    view["page"] = shown.Page;
    view["pages"] = shown.Pages;
    view["wait_seconds"] = shown.WaitSeconds;
    view["note"] = TextOrNull(shown.Note);
    view["outcome"] = TextOrNull(shown.Outcome);
    view["message"] = TextOrNull(shown.Message);
    view["advice"] = shown.Advice;
    const bool over =
        shown.State == TileState::Done || shown.State == TileState::Failed || shown.State == TileState::Interrupted;
    // Seconds of the run so far: the page counts on from them while the run goes on.
    view["seconds"] = over ? shown.Seconds : shown.State == TileState::Idle ? 0.0 : clock_() - shown.StartedAt;
    // An idle tile is neither over nor ticking, so its seconds stand at 0.
    view["ticking"] = !over && shown.State != TileState::Idle;
    view["record"] = shown.Record;
    if (settings_.WallClock) view["at"] = std::llround(settings_.WallClock() * 1000);
    return view;
}

Json StationModel::TotalsView() const
{
    // Negative marks a figure that has no value yet, and it goes out as null rather than as a
    // number.
    const auto orNull = [](double value) { return value < 0 ? Json(nullptr) : Json(value); };
    return {{"upgraded", totals_.Upgraded},
            {"failed", totals_.Failed},
            {"interrupted", totals_.Interrupted},
            {"records", totals_.Runs},
            {"yield_percent", orNull(totals_.YieldPercent)},
            {"boards_per_hour", orNull(totals_.BoardsPerHour)},
            {"median_seconds", orNull(totals_.MedianSeconds)}};
}

Json StationModel::RecordView(std::uint64_t number, const Json& record, bool hasTrace)
{
    Json view = Json::object();
    view["number"] = number;
    for (const char* field : {"outcome", "port", "port_by_id", "usb_serial", "boot_software", "ended", "message",
                              "seconds", "pages_sent", "pages", "attempt"}) {
        const auto found = record.find(field);
        view[field] = found != record.end() ? *found : Json(nullptr);
    }
    // The check must come first: reading a missing key from a const JSON object is undefined.
    view["advice"] = record.contains("advice") ? record["advice"] : Json::array();
    view["trace"] = hasTrace;
    return view;
}

}  // namespace quillon::station
