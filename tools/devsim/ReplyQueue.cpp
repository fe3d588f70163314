/*
 * Holds replies until their time comes. Add cuts a reply into writes and queues them behind what
 * already waits, with any noise in front and any hang-up last. Release takes from the front only,
 * so the order of adding is the order of leaving.
 */
#include "tools/devsim/ReplyQueue.h"

#include <algorithm>

namespace quillon::devsim {

std::vector<ReplyWrite> CutReply(std::string_view reply, const DevsimOptions& options)
{
    using std::chrono::milliseconds;
    // A late line feed leaves on its own; what comes before it leaves as if there were none.
    std::string_view lateLineFeed;
    // With Split, a pause of 2 ms and a line feed delay of 30 ms, ".\r\n" becomes "." after 2 ms,
    // CR after 2 ms and LF after 30 ms.
    if (options.LfDelayMs && reply.ends_with("\r\n")) {
        lateLineFeed = reply.substr(reply.size() - 1);
        reply.remove_suffix(1);
    }
    std::vector<ReplyWrite> writes;
    if (options.Split) {
        for (const char byte : reply) writes.push_back({milliseconds(options.SplitPauseMs), std::string(1, byte)});
    } else if (!reply.empty()) {
        writes.push_back({milliseconds(0), std::string(reply)});
    }
    if (!lateLineFeed.empty()) writes.push_back({milliseconds(options.LfDelayMs), std::string(lateLineFeed)});
    return writes;
}

void ReplyQueue::Add(const DeviceResponse& response)
{
    std::vector<ReplyWrite> writes = CutReply(response.Reply, options_);
    if (!response.Stray.empty()) {
        // The noise leaves whole, the reply a pause after it: two reads for the tool.
        queue_.push_back({response.Due, response.Stray, false, std::chrono::milliseconds(0)});
        if (!writes.empty()) writes.front().PauseBefore = std::max(writes.front().PauseBefore, kStrayPause);
    }
    for (ReplyWrite& write : writes) {
        queue_.push_back({response.Due, std::move(write.Bytes), false, write.PauseBefore});
    }
    if (response.HangUp) queue_.push_back({response.Due, {}, true});
}

ReplyQueue::Released ReplyQueue::Release(SteadyTime now)
{
    Released released;
    while (!released.HangUp && !queue_.empty() && queue_.front().Due <= now) {
        if (queue_.front().HangUp) {
            released.HangUp = true;
        } else {
            released.Writes.push_back(std::move(queue_.front().Bytes));
        }
        queue_.pop_front();
        // The pause counts from the actual release, so a late call does not shorten it: a write
        // released at 103 ms makes one with a pause of 2 ms due at 105 ms or later. A write
        // without a pause can still leave in this same call.
        if (!queue_.empty()) queue_.front().Due = std::max(queue_.front().Due, now + queue_.front().PauseBefore);
    }
    return released;
}

std::optional<SteadyTime> ReplyQueue::NextDue() const
{
    if (queue_.empty()) return std::nullopt;
    return queue_.front().Due;
}

}  // namespace quillon::devsim
