#pragma once
// Collects the device's reply lines from the bytes of receive events, one event at a
// time. A line is to be acted on when, at the end of an event, exactly 1 or 9 characters
// have been collected, whether or not its carriage return has come; the carriage return
// of such a reply ends what the event adds. A line that its carriage return ends with
// another count is dropped there, so that noise never merges with the next reply, and
// the carriage return of a reply acted on before it came only closes that reply: in both
// cases the bytes behind it are the next line. Line feeds belong to no reply.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

inline constexpr std::size_t kReplyLineSize = 100;

// The reply line as it stands between receive events.
struct ReplyCollection {
    // The characters collected, a NUL behind the last (so 99 at most).
    std::array<std::uint8_t, kReplyLineSize> ReplyLine{};
    std::uint32_t ReplyLength = 0;
    // Characters of a reply line have come but not yet its carriage return (a reply of 9
    // characters is acted on before its CR arrives).
    bool ReplyLineOpen = false;
};

// What one receive event has collected.
struct CollectedReply {
    bool ActOn = false;    // exactly 1 or 9 characters: the reply to act on, by its first
    bool Dropped = false;  // characters of a line that can never be acted on were dropped
    std::string Text;      // the characters collected, up to the first NUL: the reply text
};

// One receive event's collection into a ReplyCollection.
class ReplyCollector {
public:
    explicit ReplyCollector(ReplyCollection& line)
        : line_(line), collected_(line.ReplyLength), open_(line.ReplyLineOpen)
    {
    }

    // The bytes of one read of the event, in order.
    void Take(const std::uint8_t* bytes, std::size_t count);
    // Ends the event. A line to act on, one that its carriage return ended with another
    // count, or one that can never come back to 1 or 9 characters, leaves nothing
    // collected behind it.
    CollectedReply End();

private:
    ReplyCollection& line_;
    std::size_t collected_;
    bool open_;               // a line has characters whose carriage return has not come
    bool lineEnded_ = false;  // nothing more of this event is collected
    bool dropped_ = false;    // a line that can never be acted on was dropped
};

// Starts a reply line afresh: nothing collected, no line open.
void StartReplyAfresh(ReplyCollection& line);

}  // namespace quillon
