#pragma once
// Between the run's loop and the page's server: the loop hands each change of the model
// over (Publish), which takes a lock for a moment and never waits for a reader; the
// server's threads take from here what they serve: a snapshot of the whole page, the
// records, a record's trace, and each event stream's messages. Each stream has a queue of
// its own, bounded: a reader that falls that far behind is dropped (its stream ends, and
// the browser connects again and starts from a snapshot), never buffered without bound.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "station/RecordTable.h"
#include "station/StationModel.h"

namespace quillon::station {

struct HubLimits {
    std::size_t Streams = 8;            // event streams served at once
    std::size_t QueuedMessages = 512;   // a stream's messages not yet written
    std::size_t QueuedBytes = 1 << 20;  // and their characters
    std::size_t RecordsShown = 20;      // the last records a snapshot lists
    std::size_t TracesKept = 200;       // the last records whose trace is kept
};

class StationHub;

// One event stream's queue: its messages in Server-Sent Events' wire form.
class EventStream {
public:
    // The messages due, waiting up to `seconds` for one, and once one is there `gather`
    // seconds more for those that follow it (a gang's boards change together: one write
    // for many changes); none (an empty list) when the time passed; nothing when the
    // stream is over (dropped for falling behind, or the hub closed).
    std::optional<std::vector<std::shared_ptr<const std::string>>> Next(double seconds, double gather = 0);
    bool Dropped() const;

private:
    friend class StationHub;
    explicit EventStream(StationHub& hub) : hub_(hub) {}
    StationHub& hub_;
    std::deque<std::shared_ptr<const std::string>> queue_;  // guarded by the hub's lock
    std::size_t bytes_ = 0;
    bool dropped_ = false;
};

class StationHub {
public:
    // `station`: what the page is told of the station itself (a JSON object: its
    // version, whether traces are kept, ...), sent with every snapshot.
    StationHub(HubLimits limits, std::string station);
    ~StationHub();
    StationHub(const StationHub&) = delete;
    StationHub& operator=(const StationHub&) = delete;

    // On the run's loop: a change of the model (StationModel's Publish).
    void Publish(const Update& update);

    // On the server's threads.
    // A new event stream, whose first message is the snapshot; none when as many are
    // served as the limits allow.
    std::shared_ptr<EventStream> Subscribe();
    void Unsubscribe(const std::shared_ptr<EventStream>& stream);
    // The page whole, as a JSON object's text: {"station":..., "tiles":[...],
    // "totals":..., "records":[the last ones, newest first], "readers": the event streams
    // served now, "dropped_readers": those dropped so far for falling behind}.
    std::string Snapshot() const;
    Records AllRecords() const;
    // A record's trace; nothing when the record has none (or no longer: only the last
    // records' traces are kept) or there is no such record.
    std::optional<std::string> Trace(std::uint64_t number) const;
    // Every stream ends (the program stops serving).
    void Close();

    std::size_t Streams() const;
    // Streams dropped so far for falling behind.
    std::size_t DroppedStreams() const;

    // A message in the wire form of Server-Sent Events: "event: KIND\ndata: JSON\n\n".
    static std::string EventText(const std::string& kind, const std::string& json);

private:
    friend class EventStream;
    std::string SnapshotLocked() const;
    void Deliver(std::shared_ptr<const std::string> message);

    HubLimits limits_;
    std::string station_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> tiles_;  // each tile's view
    std::string totals_ = "{}";
    Records records_;
    std::deque<std::string> shown_;  // the last records' views, oldest first
    std::map<std::uint64_t, std::shared_ptr<const std::string>> traces_;
    std::vector<std::shared_ptr<EventStream>> streams_;
    std::size_t dropped_ = 0;
    bool closed_ = false;
};

}  // namespace quillon::station
