// The hub between the run's loop and the page's server: a stream starts with the page
// whole and then has every change in order; a stream whose reader takes nothing is
// dropped at its bound, and the others go on; what the server reads back of records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "station/StationHub.h"

namespace quillon::station {
namespace {

using Json = nlohmann::json;

// Plays both sides of the hub: the run's loop, which publishes updates, and the server, which
// subscribes to streams and reads them. TileUpdate and RecordUpdate build what is published. A
// stream's Next hands over the messages queued since the last call, an empty list when nothing is
// due in the time given, and nullopt once the stream was dropped or the hub closed. Except in the
// last test all this happens on one thread, with time-outs of zero or nearly so.
Update TileUpdate(std::uint64_t index, const std::string& state)
{
    return {Update::Kind::Tile, index, Json{{"index", index}, {"state", state}}.dump(), nullptr, nullptr};
}

// The text for the page has only "number", while the full record has "n", so a test can tell which
// of the two it was given. An empty trace becomes a null pointer, which is a record without a
// trace.
Update RecordUpdate(std::uint64_t number, const std::string& trace = {})
{
    const Json record = {{"outcome", "done"}, {"n", number}};
    return {Update::Kind::Record, number, Json{{"number", number}}.dump(), std::make_shared<const Json>(record),
            trace.empty() ? nullptr : std::make_shared<const std::string>(trace)};
}

// Copies the texts out, so that messages are compared by their content and not by their pointers.
std::vector<std::string> Texts(const std::vector<std::shared_ptr<const std::string>>& messages)
{
    std::vector<std::string> texts;
    for (const auto& message : messages) texts.push_back(*message);
    return texts;
}

TEST(StationHub, AStreamStartsWithThePageWholeThenHasEachChangeInOrder)
{
    StationHub hub({}, R"({"instance":"x"})");
    hub.Publish(TileUpdate(0, "searching"));
    hub.Publish(TileUpdate(1, "probing"));
    hub.Publish({Update::Kind::Totals, 0, R"({"upgraded":0})", nullptr, nullptr});
    // Subscribed after three updates: those appear only inside the snapshot, and the two published
    // next follow as events of their own, three messages in all.
    const auto stream = hub.Subscribe();
    ASSERT_TRUE(stream);
    hub.Publish(TileUpdate(1, "running"));
    hub.Publish(RecordUpdate(1));
    const auto due = stream->Next(0);
    ASSERT_TRUE(due);
    // Server-sent events: the blank line ends each one. The keys of a tile come in alphabetical
    // order because nlohmann::json sorts them. "readers" is 0 as the stream this snapshot is made
    // for is not yet counted.
    EXPECT_EQ(Texts(*due),
              (std::vector<std::string>{
                  "event: snapshot\ndata: {\"station\":{\"instance\":\"x\"},\"tiles\":[{\"index\":0,\"state\":"
                  "\"searching\"},{\"index\":1,\"state\":\"probing\"}],\"totals\":{\"upgraded\":0},\"records\":[],"
                  "\"readers\":0,\"dropped_readers\":0}\n\n",
                  "event: tile\ndata: {\"index\":1,\"state\":\"running\"}\n\n",
                  "event: record\ndata: {\"number\":1}\n\n",
              }));
    // Nothing more: an empty list once the time has passed.
    const auto none = stream->Next(0.01);
    // An empty list, not nullopt: the stream is still open.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(StationHub, ASnapshotListsTheLastRecordsNewestFirstAndTheTracesOfTheLastOnly)
{
    HubLimits limits;
    // Five records against these two limits: the snapshot shows 5, 4 and 3, but only 5 and 4 still
    // have a trace, so a record on the page may have none.
    limits.RecordsShown = 3;
    limits.TracesKept = 2;
    StationHub hub(limits, "{}");
    for (std::uint64_t number = 1; number <= 5; ++number)
        hub.Publish(RecordUpdate(number, "trace " + std::to_string(number)));
    const Json snapshot = Json::parse(hub.Snapshot());
    EXPECT_EQ(snapshot["records"], Json::parse(R"([{"number":5},{"number":4},{"number":3}])"));
    EXPECT_EQ(hub.AllRecords().size(), 5u) << "every record, for the downloads";
    // Oldest first, the reverse of the snapshot's order.
    EXPECT_EQ(hub.AllRecords().front()->at("n"), 1);
    EXPECT_EQ(hub.Trace(5), "trace 5");
    EXPECT_EQ(hub.Trace(4), "trace 4");
    EXPECT_EQ(hub.Trace(3), std::nullopt);
    // A number never published gives the same answer as a trace no longer kept.
    EXPECT_EQ(hub.Trace(6), std::nullopt);
}

TEST(StationHub, AStreamWhoseReaderFallsBehindIsDroppedAndTheOthersGoOn)
{
    HubLimits limits;
    limits.QueuedMessages = 4;
    StationHub hub(limits, "{}");
    const auto stalled = hub.Subscribe();
    const auto reading = hub.Subscribe();
    ASSERT_TRUE(stalled && reading);
    std::size_t read = 0;
    for (int change = 0; change < 20; ++change) {
        hub.Publish(TileUpdate(0, "running " + std::to_string(change)));
        // Emptied in each round, so this queue stays under the bound of four; the first round
        // yields the snapshot as well, which makes 1 + 20 = 21.
        const auto due = reading->Next(0);
        ASSERT_TRUE(due);
        read += due->size();
    }
    EXPECT_EQ(read, 21u) << "the snapshot and every change";
    EXPECT_TRUE(stalled->Dropped());
    EXPECT_FALSE(reading->Dropped());
    // What was still queued is not handed out after the drop.
    EXPECT_EQ(stalled->Next(0), std::nullopt) << "its stream ends";
    EXPECT_EQ(hub.DroppedStreams(), 1u);

    // By its characters too.
    HubLimits bytes;
    bytes.QueuedBytes = 500;
    StationHub small(bytes, "{}");
    const auto stream = small.Subscribe();
    small.Publish(TileUpdate(0, std::string(300, 'x')));
    // Both changes are to tile 0 and both count: a later state does not replace an earlier one in
    // the queue, and together they exceed 500 characters.
    small.Publish(TileUpdate(0, std::string(300, 'y')));
    EXPECT_TRUE(stream->Dropped());
}

TEST(StationHub, AsManyStreamsAsTheLimitAllowAndClosingEndsThemAll)
{
    HubLimits limits;
    limits.Streams = 2;
    StationHub hub(limits, "{}");
    auto first = hub.Subscribe();
    const auto second = hub.Subscribe();
    EXPECT_TRUE(first && second);
    EXPECT_FALSE(hub.Subscribe());
    // It is this call that frees the place, while first still holds its pointer.
    hub.Unsubscribe(first);
    first = hub.Subscribe();
    EXPECT_TRUE(first);
    hub.Close();
    // This stream never read its snapshot, yet it ends at once: closing does not wait for the
    // queue to be read.
    EXPECT_EQ(second->Next(0), std::nullopt);
    EXPECT_FALSE(hub.Subscribe());
}

// (A thread of its own: left out of the arm64 build's tests, whose qemu-user hangs in a
// condition variable's wait.)
TEST(StationHub, ClosingWakesAReaderThatWaitsForTheNextChange)
{
    StationHub hub({}, "{}");
    const auto stream = hub.Subscribe();
    // The snapshot has to be taken first, or the reader's Next would return with it instead of
    // waiting.
    ASSERT_TRUE(stream && stream->Next(0));  // its snapshot
    // Woken by the close, not by its time-out.
    std::optional<std::optional<std::vector<std::shared_ptr<const std::string>>>> woken;
    std::thread reader([&] { woken = stream->Next(3600); });
    // May come before or after the reader has begun to wait; either way Next must give nullopt.
    hub.Close();
    // Joined before woken is read, since the other thread writes it without a lock.
    reader.join();
    ASSERT_TRUE(woken);
    EXPECT_EQ(*woken, std::nullopt);
}

}  // namespace
}  // namespace quillon::station
