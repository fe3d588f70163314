// The station page's model: the tile each sequence of a run's events leaves, the totals
// of the records, what each change publishes, and the traces kept with their records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "station/StationModel.h"

namespace quillon::station {
namespace {

using Json = nlohmann::json;

// Makes one run's record with the fields these tests share. A null boot or an empty time is stored
// as JSON null, so a search that met no board is Record("no-device", nullptr, ...). Fields such as
// "attempt", "final", "port" and "pages_sent" are absent here, and the tests that need them add
// them to the result.
Json Record(const std::string& outcome, const char* boot, double seconds, const std::string& started = "",
            const std::string& ended = "")
{
    Json record = {{"outcome", outcome},
                   {"seconds", seconds},
                   {"message", "what happened"},
                   {"advice", Json::array({"first advice", "second advice"})}};
    // Both arms are wrapped in Json because a plain boot : nullptr would have the type const
    // char*, and a null pointer would reach the Json instead of a JSON null.
    record["boot_software"] = boot ? Json(boot) : Json(nullptr);
    record["started"] = started.empty() ? Json(nullptr) : Json(started);
    record["ended"] = ended.empty() ? Json(nullptr) : Json(ended);
    return record;
}

// A model with a clock set by hand and a list of what it published, oldest first. The callbacks
// handed to the model capture this, so a Station must stay where it was built: a copy's model
// would still read the clock and fill the list of the original. now and updates are declared
// before model so that they exist before it and outlive it.
struct Station {
    double now = 100;
    std::vector<Update> updates;
    StationModel model;
    // By default there are two slots, no traces are kept, and the trace limit is 1 << 20, or
    // 1048576, far above what these tests write.
    explicit Station(std::vector<std::string> slots = {"/dev/ttyUSB0", "/dev/ttyUSB1"}, bool traces = false,
                     std::size_t traceLimit = 1 << 20)
        : model(
              {std::move(slots), traces, traceLimit, {}}, [this] { return now; },
              [this](const Update& update) { updates.push_back(update); })
    {
    }
    // Searches from the newest update back and parses the text that was published, so a test
    // checks what a reader of the updates gets and not only the model's own fields. The slot is
    // not looked at: the newest tile of any slot is returned.
    Json LastView(Update::Kind kind)
    {
        for (auto update = updates.rbegin(); update != updates.rend(); ++update)
            if (update->What == kind) return Json::parse(update->Json);
        // Becomes a JSON null. Reading a key of a const null Json throws, so a test that expects
        // an update which was never published fails there.
        return nullptr;
    }
};

// Each row plays its steps on slot 0 of a new station, then compares the final tile twice: in the
// model's Tile and in the last tile view it published.
TEST(StationModel, EachSequenceOfARunsEventsLeavesItsTile)
{
    using Step = std::function<void(StationModel&, double& now)>;
    const Step start = [](StationModel& m, double&) { m.RunStarted(0); };
    const Step search = [](StationModel& m, double&) { m.Searching(0, {"/dev/ttyUSB0"}); };
    const Step probe = [](StationModel& m, double&) { m.Probing(0, "/dev/ttyUSB0", {"usb-Acme-if00", "A1B2"}); };
    const Step found = [](StationModel& m, double&) { m.Found(0, "/dev/ttyUSB0", "1.07", {"usb-Acme-if00", "A1B2"}); };
    // Sends page n of 8, one second after the step before. n is captured by value because the
    // returned step runs long after this call has ended.
    const auto page = [](std::uint32_t n) {
        return Step([n](StationModel& m, double& now) {
            now += 1;
            m.PageSent(0, n, 8);
        });
    };
    // Names page 5 and a wait of 3.5 seconds, so the rows that use it send page 5 first.
    const Step overdue = [](StationModel& m, double&) { m.PageOverdue(0, 5, 3.5); };
    const Step errorReply = [](StationModel& m, double&) { m.ErrorReply(0, "the device answered \":\""); };
    const auto ended = [](std::string outcome) {
        return Step([outcome](StationModel& m, double&) {
            Json record = Record(outcome, "1.07", 12.5);
            // Ending a run takes the tile's page from this field. The row "failed and left on the
            // fixture" shows it: no page step runs there, yet the tile is expected at page 5.
            record["pages_sent"] = 5;
            m.Ended(0, record);
        });
    };
    const Step away = [](StationModel& m, double&) { m.AwaitRemoval(0); };

    // What a tile must show after the steps. wait is 0 unless the state is "waiting", and record
    // is 0 until the run has ended, since records are numbered from 1. In "the next page ends the
    // wait", page 6 clears both the 3.5 seconds and the error reply's note. In "the next board", a
    // new start takes the tile back to "searching" with its page, message, removal mark and record
    // number cleared, although record 1 still exists in the station.
    const struct {
        const char* what;
        std::vector<Step> steps;
        const char* state;
        std::uint32_t page;
        double wait;
        const char* note;     // empty: none
        const char* message;  // empty: none
        bool awaitingRemoval;
        std::uint64_t record;
    } cases[] = {
        {"searching", {start, search}, "searching", 0, 0, "", "", false, 0},
        {"probing", {start, search, probe}, "probing", 0, 0, "", "", false, 0},
        {"found", {start, search, probe, found}, "running", 0, 0, "", "", false, 0},
        {"pages", {start, found, page(1), page(2), page(3)}, "running", 3, 0, "", "", false, 0},
        {"overdue", {start, found, page(5), overdue}, "waiting", 5, 3.5, "", "", false, 0},
        {"the next page ends the wait",
         {start, found, page(5), overdue, errorReply, page(6)},
         "running",
         6,
         0,
         "",
         "",
         false,
         0},
        {"an error reply",
         {start, found, page(5), errorReply},
         "running",
         5,
         0,
         "the device answered \":\"",
         "",
         false,
         0},
        {"done", {start, found, page(5), ended("done")}, "done", 5, 0, "", "what happened", false, 1},
        {"failed",
         {start, found, page(5), overdue, ended("device-stopped-answering")},
         "error",
         5,
         0,
         "",
         "what happened",
         false,
         1},
        {"interrupted",
         {start, found, page(5), ended("interrupted")},
         "interrupted",
         5,
         0,
         "",
         "what happened",
         false,
         1},
        {"failed and left on the fixture",
         {start, found, ended("device-refused"), away},
         "error",
         5,
         0,
         "",
         "what happened",
         true,
         1},
        {"the next board", {start, found, ended("device-refused"), away, start}, "searching", 0, 0, "", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Station station;
        // The steps get the very variable that the model's clock callback reads, so time moved by
        // a step is seen by the model's next call.
        for (const Step& step : c.steps) step(station.model, station.now);
        const Tile& tile = station.model.TileAt(0);
        EXPECT_STREQ(StateName(tile.State), c.state);
        EXPECT_EQ(tile.Page, c.page);
        // An exact comparison is sound here: 0 and 3.5 have exact binary values and the wait is
        // handed through without arithmetic.
        EXPECT_EQ(tile.WaitSeconds, c.wait);
        EXPECT_EQ(tile.Note, c.note);
        EXPECT_EQ(tile.Message, c.message);
        EXPECT_EQ(tile.AwaitingRemoval, c.awaitingRemoval);
        EXPECT_EQ(tile.Record, c.record);
        // The view says the same, and only this slot's tile changed.
        const Json view = station.LastView(Update::Kind::Tile);
        EXPECT_EQ(view["state"], c.state);
        EXPECT_EQ(view["page"], c.page);
        EXPECT_EQ(view["index"], 0);
        // LastView sees only the newest tile, so every published update is searched for a tile of
        // the other slot.
        for (const Update& update : station.updates)
            EXPECT_FALSE(update.What == Update::Kind::Tile && update.Index != 0);
        EXPECT_EQ(station.model.TileAt(1).State, TileState::Idle);
    }
}

// Runs on slot 1, so a view that took its data from the first slot would not pass.
TEST(StationModel, ATileTellsItsBoardAndItsTimeAndAFailureItsReasonAndAdvice)
{
    Station station;
    station.model.RunStarted(1);
    // The clock goes from 100 to 102.5 between the start and the find. Neither Found nor PageSent
    // may restart the count, which is why the view below still tells 2.5 seconds.
    station.now += 2.5;
    station.model.Found(1, "/dev/ttyUSB1", "1.07", {"usb-Acme_Board_A1B2-if00-port0", "A1B2"});
    station.model.PageSent(1, 3, 8);
    Json view = station.LastView(Update::Kind::Tile);
    EXPECT_EQ(view["port_by_id"], "usb-Acme_Board_A1B2-if00-port0");
    EXPECT_EQ(view["usb_serial"], "A1B2");
    EXPECT_EQ(view["boot_software"], "1.07");
    EXPECT_EQ(view["pages"], 8);
    EXPECT_EQ(view["seconds"], 2.5) << "since the run started";
    EXPECT_EQ(view["ticking"], true);

    // Takes the clock to 202.5, 102.5 seconds after the start. The expected 7.25 can therefore
    // come only from the record, not from the clock.
    station.now += 100;
    station.model.Ended(1, Record("device-refused", "1.07", 7.25));
    view = station.LastView(Update::Kind::Tile);
    EXPECT_EQ(view["state"], "error");
    EXPECT_EQ(view["outcome"], "device-refused");
    EXPECT_EQ(view["message"], "what happened");
    EXPECT_EQ(view["advice"], Json::array({"first advice", "second advice"}));
    EXPECT_EQ(view["seconds"], 7.25) << "the record's, once over";
    EXPECT_EQ(view["ticking"], false);
    // A new run starts afresh: nothing of the last board stays.
    station.model.RunStarted(1);
    view = station.LastView(Update::Kind::Tile);
    // Values not yet known are JSON null, while advice stays a list and is merely empty. The
    // seconds are 0 because the new run counts from the clock's present 202.5.
    EXPECT_EQ(view["boot_software"], nullptr);
    EXPECT_EQ(view["advice"], Json::array());
    EXPECT_EQ(view["port_by_id"], nullptr);
    EXPECT_EQ(view["seconds"], 0);
}

// Each row is counted in two ways, with all records carried on at once and with one run started
// and ended per record. Both must give the same totals, or a restarted station would show other
// numbers than one that kept running.
TEST(StationModel, TheTotalsCountBoardsNotSearchesAndCarryOnFromEarlierRecords)
{
    // Yield is upgraded / (upgraded + failed): three of four give 75, and an interrupted board is
    // left out of it. Boards per hour spans the first start to the last end and includes failed
    // and interrupted boards: one board in 20 seconds gives 3600 / 20 = 180, two in 120 seconds
    // give 60. The median takes upgraded boards only: 10, 20 and 30 give 20, where the failed
    // board's 5 would have made it 15. For an even count it is the mean of the middle two, 10 and
    // 20 giving 15.
    const struct {
        const char* what;
        std::vector<Json> records;
        std::size_t upgraded, failed, interrupted;
        // Minus one is also the value the model itself holds for "none", since the totals are
        // compared with these numbers directly.
        double yield, perHour, median;  // negative: none
    } cases[] = {
        {"none", {}, 0, 0, 0, -1, -1, -1},
        {"a search that found no board is no board",
         {Record("no-device", nullptr, 30, "2024-05-17T09:00:00.000Z", "2024-05-17T09:00:30.000Z")},
         0,
         0,
         0,
         -1,
         -1,
         -1},
        {"one upgraded",
         {Record("done", "1.07", 20, "2024-05-17T09:00:00.000Z", "2024-05-17T09:00:20.000Z")},
         1,
         0,
         0,
         100,
         180,
         20},
        {"three of four upgraded in an hour, the median the middle one",
         {Record("done", "1.07", 10, "2024-05-17T09:00:00.000Z", "2024-05-17T09:00:10.000Z"),
          Record("device-refused", "1.07", 5, "2024-05-17T09:10:00.000Z", "2024-05-17T09:10:05.000Z"),
          Record("done", "1.07", 30, "2024-05-17T09:30:00.000Z", "2024-05-17T09:30:30.000Z"),
          Record("done", "1.07", 20, "2024-05-17T09:59:40.000Z", "2024-05-17T10:00:00.000Z")},
         3,
         1,
         0,
         75,
         4,
         20},
        {"the median of an even count",
         {Record("done", "1.07", 10, "2024-05-17T09:00:00.000Z", "2024-05-17T09:00:10.000Z"),
          Record("done", "1.07", 20, "2024-05-17T09:00:10.000Z", "2024-05-17T09:00:30.000Z")},
         2,
         0,
         0,
         100,
         240,
         15},
        {"a board tried again counts once, as its last attempt ended",
         {[] {
              // The failed first attempt adds no failure, but its start still opens the time span:
              // one board from 09:00:00 to 09:00:30 is 3600 / 30 = 120 per hour. Counted from the
              // second attempt alone it would be 180.
              Json first = Record("device-stopped-answering", "1.07", 10, "2024-05-17T09:00:00.000Z",
                                  "2024-05-17T09:00:10.000Z");
              first["attempt"] = 1;
              first["final"] = false;
              return first;
          }(),
          [] {
              // The median expected for this board is 20, this attempt's own seconds, and not the
              // 30 that both attempts took together.
              Json second = Record("done", "1.07", 20, "2024-05-17T09:00:10.000Z", "2024-05-17T09:00:30.000Z");
              second["attempt"] = 2;
              second["final"] = true;
              return second;
          }()},
         1,
         0,
         0,
         100,
         120,
         20},
        {"an interrupted board counts per hour, not in the yield",
         {Record("done", "1.07", 60, "2024-05-17T09:00:00.000Z", "2024-05-17T09:01:00.000Z"),
          Record("interrupted", "1.07", 60, "2024-05-17T09:01:00.000Z", "2024-05-17T09:02:00.000Z")},
         1,
         0,
         1,
         100,
         60,
         60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock stays at 100 in both passes, so the boards per hour must come from the times
        // in the records.
        for (bool carried : {false, true}) {
            Station station;
            if (carried) {
                station.model.CarryOn(c.records);
            } else {
                for (const Json& record : c.records) {
                    station.model.RunStarted(0);
                    station.model.Ended(0, record);
                }
            }
            const Totals& totals = station.model.StationTotals();
            EXPECT_EQ(totals.Upgraded, c.upgraded);
            EXPECT_EQ(totals.Failed, c.failed);
            EXPECT_EQ(totals.Interrupted, c.interrupted);
            EXPECT_DOUBLE_EQ(totals.YieldPercent, c.yield);
            EXPECT_DOUBLE_EQ(totals.BoardsPerHour, c.perHour);
            EXPECT_DOUBLE_EQ(totals.MedianSeconds, c.median);
            // Counts records, not boards: a search without a board adds one, and a board tried
            // twice adds two.
            EXPECT_EQ(station.model.RecordCount(), c.records.size());
            // The empty row starts and ends no run, so no totals view is asked of it.
            if (!c.records.empty()) {
                const Json view = station.LastView(Update::Kind::Totals);
                EXPECT_EQ(view["upgraded"], c.upgraded);
                // The published view tells a missing yield as null, where the model's field holds
                // -1.
                EXPECT_EQ(view["yield_percent"], c.yield < 0 ? Json(nullptr) : Json(c.yield));
            }
        }
    }
}

TEST(StationModel, EachRecordIsPublishedWholeWithItsNumberAndTheNewTotals)
{
    Station station;
    station.model.CarryOn({Record("done", "1.07", 10)});
    // Carrying records on publishes too. Clearing the list leaves only the new run's updates, so
    // the order and the positions checked below are its own.
    station.updates.clear();
    station.model.RunStarted(0);
    Json record = Record("device-refused", "1.07", 5);
    record["port"] = "/dev/ttyUSB0";
    record["file"] = "/work/firmware.hex";
    station.model.Ended(0, record);
    std::vector<Update::Kind> kinds;
    for (const Update& update : station.updates) kinds.push_back(update.What);
    // The first tile comes from RunStarted, the other three updates from Ended. The record goes
    // out before the tile that names its number, so a reader that meets record 2 on a tile has
    // already been sent that record.
    EXPECT_EQ(kinds, (std::vector{Update::Kind::Tile, Update::Kind::Record, Update::Kind::Totals, Update::Kind::Tile}));
    const Update& published = station.updates[1];
    // Index depends on the kind of update: a record's number, counted from 1, or a tile's slot,
    // counted from 0.
    EXPECT_EQ(published.Index, 2u) << "numbered after the carried-on one";
    ASSERT_TRUE(published.Record);
    EXPECT_EQ(*published.Record, record) << "whole, as a log holds it";
    const Json view = Json::parse(published.Json);
    EXPECT_EQ(view["number"], 2);
    EXPECT_EQ(view["port"], "/dev/ttyUSB0");
    EXPECT_EQ(view["trace"], false);
    EXPECT_FALSE(view.contains("file")) << "the list shows what a user reads at a glance";
    EXPECT_EQ(station.LastView(Update::Kind::Tile)["record"], 2);

    // Every tile and the totals, for a new publisher.
    station.updates.clear();
    // Gives the tiles in slot order and then the totals. The two records the station holds by now
    // are not sent again, hence three updates and not five.
    station.model.PublishAll();
    ASSERT_EQ(station.updates.size(), 3u);
    EXPECT_EQ(station.updates[0].Index, 0u);
    EXPECT_EQ(station.updates[1].Index, 1u);
    EXPECT_EQ(station.updates[2].What, Update::Kind::Totals);
}

// Two runs are open at once, and each trace line finds its run by the port it is about. The limit
// is 40: the first line has 27 characters and is kept with a newline, 28 in all. The third would
// add 36 and reach 64, so it is dropped whole and not cut to fit.
TEST(StationModel, ARunsTraceLinesGoWithItsRecordWithinTheLimit)
{
    Station station({"/dev/ttyUSB0", "/dev/ttyUSB1"}, true, 40);
    station.model.RunStarted(0);
    station.model.RunStarted(1);
    station.model.TraceLine("/dev/ttyUSB0", "1.0 /dev/ttyUSB0 > 4 \"X11Y\"");
    station.model.TraceLine("/dev/ttyUSB1", "1.1 /dev/ttyUSB1 > 4 \"X11Y\"");
    station.model.TraceLine("/dev/ttyUSB0", "2.0 /dev/ttyUSB0 < 10 \"<QBL1.07R\\r\"");  // beyond the limit
    station.model.Ended(0, Record("done", "1.07", 1));
    // Points into updates, so it holds only until the model publishes again, when the vector may
    // move its elements. All checks through it come before the next run starts.
    const Update* record = nullptr;
    for (const Update& update : station.updates)
        if (update.What == Update::Kind::Record) record = &update;
    ASSERT_TRUE(record && record->Trace);
    EXPECT_EQ(*record->Trace, "1.0 /dev/ttyUSB0 > 4 \"X11Y\"\n");
    EXPECT_EQ(Json::parse(record->Json)["trace"], true);
    // The next run of the slot starts a trace of its own: what came between (a station's
    // probes of the board it has had) is no part of it.
    station.model.TraceLine("/dev/ttyUSB0", "3.0 /dev/ttyUSB0 > 4 \"X11Y\"");
    // Starting the run discards the line traced since the last one ended. No line follows before
    // the end, so the record is published with no trace at all rather than with an empty one.
    station.model.RunStarted(0);
    station.model.Ended(0, Record("no-device", nullptr, 1));
    for (const Update& update : station.updates)
        if (update.What == Update::Kind::Record && update.Index == 2) {
            EXPECT_FALSE(update.Trace);
        }

    // A run over every port is one slot, whatever port a line is about; without --trace
    // nothing is kept.
    for (bool traces : {true, false}) {
        // This slot's name is no device path, so the line about /dev/ttyS4 could not be matched to
        // it by name. It belongs to the run because there is only one slot.
        Station one({"every serial port"}, traces);
        one.model.RunStarted(0);
        one.model.TraceLine("/dev/ttyS4", "1.0 /dev/ttyS4 > 4 \"X11Y\"");
        one.model.Ended(0, Record("done", "1.07", 1));
        // Ending a run publishes record, totals and tile in that order, so the record is third
        // from the end.
        const Update& last = one.updates[one.updates.size() - 3];
        ASSERT_EQ(last.What, Update::Kind::Record);
        EXPECT_EQ(static_cast<bool>(last.Trace), traces);
    }
}

}  // namespace
}  // namespace quillon::station
