#include "link/ReplyCollector.h"

#include <algorithm>

#include "link/Protocol.h"

namespace quillon {

namespace {

// ReplyLine keeps its last position for the NUL behind the characters.
constexpr std::size_t kReplyCapacity = kReplyLineSize - 1;
// Counts above 9 all mean the same: a line too long to be a reply. Kept from growing.
constexpr std::size_t kOverlongCount = kReplyLineSize;
// An echo awaited longer than this many bytes is not one: the line does not echo, and no
// reply has come to clear it. Two page frames' worth.
constexpr std::size_t kEchoLimit = 2 * protocol::kPageFrameLength;

bool Is(std::uint8_t byte, char character)
{
    return byte == static_cast<std::uint8_t>(character);
}

}  // namespace

void ReplyCollector::Take(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count && !lineEnded_; ++i) Collect(bytes[i]);
}

bool ReplyCollector::TakeAsEcho(std::uint8_t byte)
{
    std::string& echo = line_.PendingEcho;
    std::size_t& matched = line_.EchoMatched;
    if (Is(byte, echo[matched])) {
        if (++matched == echo.size()) {
            echo.clear();
            matched = 0;
            echo_ = true;
        }
        return true;
    }
    const std::string seen = echo.substr(0, matched);
    echo.clear();
    matched = 0;
    for (const char c : seen) Collect(static_cast<std::uint8_t>(c));
    return lineEnded_;
}

void ReplyCollector::Collect(std::uint8_t byte)
{
    // A device may end its replies with CR LF: the LF belongs to no reply, whether it
    // comes with the CR, alone in a later read or in front of the next reply.
    if (Is(byte, protocol::kLineFeed)) {
        heard_ = true;
        return;
    }
    // An echo can only stand where a line starts: before the device's answer to what
    // was written.
    if (collected_ == 0 && line_.EchoMatched < line_.PendingEcho.size() && TakeAsEcho(byte)) return;
    heard_ = true;
    if (!Is(byte, protocol::kReplyEnd)) {
        if (collected_ < kReplyCapacity) line_.ReplyLine[collected_] = byte;
        collected_ = std::min(collected_ + 1, kOverlongCount);
        open_ = true;
        return;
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
        const auto begin = line_.ReplyLine.begin();
        droppedLines_.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(std::min(collected_, kReplyCapacity)));
        collected_ = 0;
        open_ = false;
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
    reply.DroppedLines = std::move(droppedLines_);
    reply.Echo = echo_;
    reply.Heard = heard_;
    if (collected_ == protocol::kShortReplyLength || collected_ == protocol::kIdentityReplyLength) {
        reply.ActOn = true;
        line_.ReplyLength = 0;
    } else {
        // A count above 9 can never come back to 1 or 9: the line is noise, and stays
        // open until its carriage return drops it, so that none of its characters, in
        // this read or a later one, is taken for a reply.
        if (collected_ > protocol::kIdentityReplyLength) reply.Dropped = true;
        line_.ReplyLength = static_cast<std::uint32_t>(collected_);
    }
    return reply;
}

void StartReplyAfresh(ReplyCollection& line)
{
    line.ReplyLength = 0;
    line.ReplyLineOpen = false;
    line.PendingEcho.clear();
    line.EchoMatched = 0;
}

void ExpectEcho(ReplyCollection& line, std::string_view written)
{
    if (line.PendingEcho.size() + written.size() > kEchoLimit) {
        line.PendingEcho.clear();
        line.EchoMatched = 0;
    }
    line.PendingEcho.append(written);
}

}  // namespace quillon
