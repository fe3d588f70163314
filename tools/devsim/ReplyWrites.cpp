#include "tools/devsim/ReplyWrites.h"

namespace quillon::devsim {

std::vector<ReplyWrite> CutReply(std::string_view reply, const DevsimOptions& options)
{
    using std::chrono::milliseconds;
    // A late line feed leaves on its own; what comes before it leaves as if there were none.
    std::string_view lateLineFeed;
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

}  // namespace quillon::devsim
