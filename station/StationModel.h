#pragma once
// The station as its page shows it: a tile per port slot, each in the state its run's
// events put it in, the totals of the boards the station has had, and the records of
// their runs. Plain values, no toolkit, no network: it lives on the run's loop, and each
// change is handed as a message (JSON text) to whoever publishes it (the page's server),
// so that nothing here waits for a reader.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillon::station {

// What the platform knows of the board behind a port; each empty when unknown.
struct PortIdentity {
    std::string ById;       // the port's stable /dev/serial/by-id/ name
    std::string UsbSerial;  // the USB adapter's serial number
};

enum class TileState : std::uint8_t {
    Idle,         // no run yet
    Searching,    // a search pass lists the ports
    Probing,      // the probe goes to a port
    Running,      // pages go to the device
    Waiting,      // the page sent last waits for its answer longer than an answer takes
    Done,         // the board was upgraded
    Failed,       // the run ended without the upgrade
    Interrupted,  // the station was stopped during the upgrade
};

// "searching", "probing", "running", ...: the state's name on the page.
const char* StateName(TileState state);

struct Tile {
    std::string Name;  // the slot: its port, or the ports its search covers
    std::string Port;  // the port probed or the one the device answered on
    PortIdentity Identity;
    TileState State = TileState::Idle;
    bool AwaitingRemoval = false;  // the result stands until the board is taken away
    std::string BootVersion;
    std::uint32_t Page = 0;  // the page sent last, from 1
    std::uint32_t Pages = 0;
    double WaitSeconds = 0;  // how long that page has waited for its answer
    std::string Note;        // the device's last error reply, while the transfer waits on
    // The run's end: its outcome name ("done", "device-refused", ...), what happened
    // and what to do about it.
    std::string Outcome;
    std::string Message;
    std::vector<std::string> Advice;
    double StartedAt = 0;      // on the model's clock, when the run began
    double Seconds = 0;        // the run's seconds, once ended
    std::uint64_t Record = 0;  // the number of the run's record once ended; 0: none
};

struct Totals {
    std::size_t Upgraded = 0;
    std::size_t Failed = 0;  // boards that answered and were not upgraded
    std::size_t Interrupted = 0;
    // Records, boards or not (a search that found none is one too, and so is each attempt
    // on a board that is tried again).
    std::size_t Runs = 0;
    // Upgraded boards among those that ended upgraded or failed, in percent; negative
    // while there are none.
    double YieldPercent = -1;
    // Boards (upgraded, failed or interrupted) per hour from the first one's start to the
    // last one's end; negative while that span is empty.
    double BoardsPerHour = -1;
    double MedianSeconds = -1;  // of the upgraded boards; negative while there are none
};

// A change for the page: a tile (Index), the totals, or a new record (Index: its number).
struct Update {
    enum class Kind : std::uint8_t { Tile, Totals, Record };
    Kind What = Kind::Tile;
    std::uint64_t Index = 0;
    std::string Json;  // the page's view of it, one line
    // For a record: the record whole (as a log holds it) and its wire trace (empty when
    // there is none).
    std::shared_ptr<const nlohmann::json> Record;
    std::shared_ptr<const std::string> Trace;
};

class StationModel {
public:
    using Clock = std::function<double()>;  // seconds on a steady clock
    using Publish = std::function<void(const Update&)>;

    struct Settings {
        std::vector<std::string> Slots;    // a tile each, named so
        bool Traces = false;               // the runs' wire traces are kept with their records
        std::size_t TraceLimit = 1 << 20;  // the most characters of trace one record keeps
        // Seconds since the epoch: a tile's view tells when it changed ("at", in
        // milliseconds), so that a reader can tell how long the change took to reach it.
        // None: not told.
        std::function<double()> WallClock;
    };

    StationModel(Settings settings, Clock clock, Publish publish);

    // The records of earlier runs of the station (a log carried on): they count in the
    // totals and the page lists them, without tiles or traces.
    void CarryOn(const std::vector<nlohmann::json>& records);
    // Every tile and the totals as they are now: what a new publisher starts from.
    void PublishAll();

    // A slot's events, as its run tells them.
    void RunStarted(std::size_t tile);
    void Searching(std::size_t tile, const std::vector<std::string>& ports);
    void Probing(std::size_t tile, const std::string& port, const PortIdentity& identity);
    void Found(std::size_t tile, const std::string& port, const std::string& bootVersion, const PortIdentity& identity);
    void PageSent(std::size_t tile, std::uint32_t page, std::uint32_t pages);
    void PageOverdue(std::size_t tile, std::uint32_t page, double seconds);
    void ErrorReply(std::size_t tile, const std::string& text);
    // The run has ended with this record (the JSON record quillon-flash writes).
    void Ended(std::size_t tile, const nlohmann::json& record);
    void AwaitRemoval(std::size_t tile);
    // A line of the wire trace about `port`: kept for the record of the run on that port.
    void TraceLine(const std::string& port, const std::string& line);

    std::size_t TileCount() const { return tiles_.size(); }
    const Tile& TileAt(std::size_t tile) const { return tiles_.at(tile); }
    const Totals& StationTotals() const { return totals_; }
    std::uint64_t RecordCount() const { return records_; }

    // The page's views, one JSON object each.
    nlohmann::json TileView(std::size_t tile) const;
    nlohmann::json TotalsView() const;
    // A record's line in the page's list of the last records.
    static nlohmann::json RecordView(std::uint64_t number, const nlohmann::json& record, bool hasTrace);

private:
    Tile* TileOf(std::size_t tile);
    void Changed(std::size_t tile);
    void Count(const nlohmann::json& record);
    void AddRecord(const nlohmann::json& record, std::string trace);

    Settings settings_;
    Clock clock_;
    Publish publish_;
    std::vector<Tile> tiles_;
    std::vector<std::string> traces_;  // each tile's run's trace so far
    Totals totals_;
    std::vector<double> doneSeconds_;
    double firstStart_ = 0;  // seconds since the epoch; 0: none yet
    double lastEnd_ = 0;
    std::uint64_t records_ = 0;
};

}  // namespace quillon::station
