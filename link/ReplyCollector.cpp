#include "link/ReplyCollector.h"

#include <algorithm>

#include "link/Protocol.h"

namespace quillon {

namespace {

// ReplyLine keeps its last position for the NUL behind the characters.
constexpr std::size_t kReplyCapacity = kReplyLineSize - 1;

}  // namespace

void ReplyCollector::Take(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count && !lineEnded_; ++i) {
        // A device may end its replies with CR LF: the LF belongs to no reply, whether it
        // comes with the CR, alone in a later read or in front of the next reply.
        if (bytes[i] == static_cast<std::uint8_t>(protocol::kLineFeed)) continue;
        if (bytes[i] != static_cast<std::uint8_t>(protocol::kReplyEnd)) {
            if (collected_ < kReplyCapacity) line_.ReplyLine[collected_] = bytes[i];
            ++collected_;
            open_ = true;
            continue;
        }
        if (collected_ == 0 && open_) {
            // The end of a line already dealt with (a reply acted on before its CR came):
            // what follows in this read is the next line, not something to drop.
            open_ = false;
        } else if (collected_ == 0 || collected_ == protocol::kShortReplyLength ||
                   collected_ == protocol::kIdentityReplyLength) {
            // A reply (or a bare CR) ends what the read adds.
            open_ = false;
            lineEnded_ = true;
        } else {
            // A whole line of another length is no reply: dropped here, so that it never
            // merges with the next reply, which may follow in this very read.
            dropped_ = true;
            collected_ = 0;
            open_ = false;
        }
    }
}

CollectedReply ReplyCollector::End()
{
    line_.ReplyLine[std::min(collected_, kReplyCapacity)] = 0;
    line_.ReplyLineOpen = open_;

    CollectedReply reply;
    const auto begin = line_.ReplyLine.begin();
    reply.Text.assign(begin, std::find(begin, line_.ReplyLine.end(), std::uint8_t{0}));
    reply.Dropped = dropped_;
    if (collected_ == protocol::kShortReplyLength || collected_ == protocol::kIdentityReplyLength) {
        reply.ActOn = true;
        line_.ReplyLength = 0;
    } else if (collected_ > protocol::kIdentityReplyLength) {
        // A count above 9 can never come back to 1 or 9: start afresh, or its characters
        // would merge with the next reply and hide it.
        reply.Dropped = true;
        line_.ReplyLength = 0;
    } else {
        line_.ReplyLength = static_cast<std::uint32_t>(collected_);
    }
    return reply;
}

void StartReplyAfresh(ReplyCollection& line)
{
    line.ReplyLength = 0;
    line.ReplyLineOpen = false;
}

}  // namespace quillon
