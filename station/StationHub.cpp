/*
 * Keeps the page's current state and hands each change to the event streams. Publish stores a
 * change under the hub's lock, then Deliver queues one shared text on each stream; a server thread
 * takes the queue with Next, between Subscribe and Unsubscribe. One mutex guards the state and the
 * streams' queues, and one condition variable wakes the waiting threads. Streams refer back to the
 * hub, so no thread may still use one once the hub is destroyed.
 */
#include "station/StationHub.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quillon::station {

std::optional<std::vector<std::shared_ptr<const std::string>>> EventStream::Next(double seconds, double gather)
{
    std::unique_lock lock(hub_.lock_);
    // The predicate covers spurious wakes and wakes meant for another stream, since the condition
    // variable is shared. When the time runs out the queue is empty, the gathering is skipped and
    // an empty list returned.
    hub_.changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return !queue_.empty() || dropped_ || hub_.closed_; });
    if (!queue_.empty() && gather > 0 && !dropped_ && !hub_.closed_) {
        // A sleep, not a wait on the hub: the changes meanwhile wake no one.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::duration<double>(gather));
        lock.lock();
    }
    // Tested again after the sleep, during which the lock was free and the stream may have been
    // dropped. A close wins over messages still queued: they are not handed out.
    if (dropped_ || hub_.closed_) return std::nullopt;
    std::vector<std::shared_ptr<const std::string>> due(queue_.begin(), queue_.end());
    // The queue and its byte count are reset together, as Deliver measures the next message
    // against both.
    queue_.clear();
    bytes_ = 0;
    return due;
}

bool EventStream::Dropped() const
{
    std::lock_guard lock(hub_.lock_);
    return dropped_;
}

StationHub::StationHub(HubLimits limits, std::string station) : limits_(limits), station_(std::move(station)) {}

StationHub::~StationHub()
{
    Close();
}

std::string StationHub::EventText(const std::string& kind, const std::string& json)
{
    // The views are one line of JSON each: a data line of their own.
    return "event: " + kind + "\ndata: " + json + "\n\n";
}

void StationHub::Publish(const Update& update)
{
    std::string kind;
    {
        std::lock_guard lock(lock_);
        switch (update.What) {
        case Update::Kind::Tile:
            // Gaps are filled with "null" so that the snapshot stays valid JSON: if tile 2 comes
            // first, the list is null,null,{...}.
            if (tiles_.size() <= update.Index) tiles_.resize(update.Index + 1, "null");
            tiles_[update.Index] = update.Json;
            kind = "tile";
            break;
        case Update::Kind::Totals:
            totals_ = update.Json;
            kind = "totals";
            break;
        case Update::Kind::Record:
            if (update.Record) records_.push_back(update.Record);
            shown_.push_back(update.Json);
            if (shown_.size() > limits_.RecordsShown) shown_.pop_front();
            if (update.Trace) {
                // The map is ordered by record number, so erasing from the front lets the lowest
                // number go first: with 200 kept, a trace for each record and numbers from 1,
                // record 201 pushes out record 1.
                traces_[update.Index] = update.Trace;
                while (traces_.size() > limits_.TracesKept) traces_.erase(traces_.begin());
            }
            kind = "record";
            break;
        }
    }
    // Made outside the lock: the text is the stream's, shared by every stream.
    Deliver(std::make_shared<const std::string>(EventText(kind, update.Json)));
}

// Takes the lock anew after Publish has let it go, so events follow the order of the stored
// changes only as long as one thread publishes.
void StationHub::Deliver(std::shared_ptr<const std::string> message)
{
    {
        std::lock_guard lock(lock_);
        for (const auto& stream : streams_) {
            if (stream->dropped_) continue;
            // Tested before the message is added, so a queue may reach a limit but not pass it:
            // with 512 allowed, the 513th waiting message drops the stream.
            if (stream->queue_.size() + 1 > limits_.QueuedMessages ||
                stream->bytes_ + message->size() > limits_.QueuedBytes) {
                // Too far behind: dropped, and what it held let go.
                stream->dropped_ = true;
                stream->queue_.clear();
                stream->bytes_ = 0;
                ++dropped_;
                continue;
            }
            stream->queue_.push_back(message);
            stream->bytes_ += message->size();
        }
    }
    // Wakes dropped streams as well, so that their Next returns and the reader's thread can end.
    changed_.notify_all();
}

std::shared_ptr<EventStream> StationHub::Subscribe()
{
    std::lock_guard lock(lock_);
    // A dropped stream keeps its place in the count until Unsubscribe is called for it.
    if (closed_ || streams_.size() >= limits_.Streams) return nullptr;
    // The constructor is private and open to the hub as a friend, which make_shared is not.
    std::shared_ptr<EventStream> stream(new EventStream(*this));
    // The snapshot is made and the stream added under one lock, so no change can fall between
    // them. Its "readers" does not yet count this stream.
    auto snapshot = std::make_shared<const std::string>(EventText("snapshot", SnapshotLocked()));
    stream->bytes_ = snapshot->size();
    stream->queue_.push_back(std::move(snapshot));
    streams_.push_back(stream);
    return stream;
}

void StationHub::Unsubscribe(const std::shared_ptr<EventStream>& stream)
{
    std::lock_guard lock(lock_);
    // Does nothing for a stream already removed.
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

// The caller must hold the lock. It is not taken here because Subscribe already has it, and a
// std::mutex must not be locked twice by one thread.
std::string StationHub::SnapshotLocked() const
{
    std::string text = "{\"station\":" + station_ + ",\"tiles\":[";
    for (std::size_t tile = 0; tile < tiles_.size(); ++tile) text += (tile > 0 ? "," : "") + tiles_[tile];
    text += "],\"totals\":" + totals_ + ",\"records\":[";
    bool first = true;
    for (auto shown = shown_.rbegin(); shown != shown_.rend(); ++shown) {
        text += (first ? "" : ",") + *shown;
        first = false;
    }
    // How many read it now, and how many were dropped for falling behind.
    return text + "],\"readers\":" + std::to_string(streams_.size()) +
           ",\"dropped_readers\":" + std::to_string(dropped_) + "}";
}

std::string StationHub::Snapshot() const
{
    std::lock_guard lock(lock_);
    return SnapshotLocked();
}

Records StationHub::AllRecords() const
{
    std::lock_guard lock(lock_);
    // Copies the pointers, not the records, so the lock is held briefly; the records are const and
    // can be read after it is released.
    return records_;
}

std::optional<std::string> StationHub::Trace(std::uint64_t number) const
{
    std::shared_ptr<const std::string> trace;
    {
        std::lock_guard lock(lock_);
        const auto found = traces_.find(number);
        if (found == traces_.end()) return std::nullopt;
        trace = found->second;
    }
    // The text is copied without the lock; the shared pointer keeps it alive even if Publish
    // erases the entry meanwhile.
    return *trace;
}

void StationHub::Close()
{
    {
        std::lock_guard lock(lock_);
        // Set under the lock so that a thread between testing the predicate and falling asleep
        // cannot miss the wake. Nothing sets it back, so later calls to Subscribe return null.
        closed_ = true;
    }
    changed_.notify_all();
}

std::size_t StationHub::Streams() const
{
    std::lock_guard lock(lock_);
    return streams_.size();
}

std::size_t StationHub::DroppedStreams() const
{
    std::lock_guard lock(lock_);
    return dropped_;
}

}  // namespace quillon::station
