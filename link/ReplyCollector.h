#pragma once
// Collects the device's reply lines from the bytes of receive events, one event at a
// time. A line is to be acted on when, at the end of an event, exactly 1 or 9 characters
// have been collected, whether or not its carriage return has come; the carriage return
// of such a reply ends what the event adds. A line that its carriage return ends with
// another count is dropped there, so that noise never merges with the next reply, and
// the carriage return of a reply acted on before it came only closes that reply: in both
// cases the bytes behind it are the next line. A line that has grown past 9 characters
// can never be acted on: it is noise up to its carriage return, however many events it
// takes to come. Line feeds belong to no reply.
//
// Some lines echo every byte the tool sends (half-duplex RS-485 adapters, some USB
// bridges): an exact echo of what the tool wrote last, at the start of a line, is
// recognised and dropped, and the device's reply behind it is heard.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr std::size_t kReplyLineSize = 100;

// The reply line as it stands between receive events.
struct ReplyCollection {
    // The characters collected, a NUL behind the last (so 99 at most).
    std::array<std::uint8_t, kReplyLineSize> ReplyLine{};
    // How many characters the open line has; any count above 9 stands for a line too
    // long to be a reply.
    std::uint32_t ReplyLength = 0;
    // Characters of a reply line have come but not yet its carriage return (a reply of 9
    // characters is acted on before its CR arrives).
    bool ReplyLineOpen = false;
    // What the tool has written that a line that echoes would send straight back, and how
    // much of it has come back so far.
    std::string PendingEcho;
    std::size_t EchoMatched = 0;
};

// What one receive event has collected.
struct CollectedReply {
    bool ActOn = false;    // exactly 1 or 9 characters: the reply to act on, by its first
    bool Dropped = false;  // characters of a line that can never be acted on were dropped
    bool Echo = false;     // an echo of what the tool wrote was recognised and left aside
    bool Heard = false;    // the event read something besides the echo: the device speaks
    std::string Text;      // the characters collected, up to the first NUL: the reply text
    // The lines that their carriage return ended in this event with a count that is no
    // reply's, dropped, in order (their first 99 characters).
    std::vector<std::string> DroppedLines;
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
    // Ends the event. A line to act on, or one that its carriage return ended with another
    // count, leaves nothing collected behind it; a line too long to be a reply stays open,
    // to be dropped at its carriage return.
    CollectedReply End();

private:
    void Collect(std::uint8_t byte);
    // The byte is the next of the echo awaited: taken as such. Otherwise the echo is no
    // longer awaited, and what seemed its start is collected as the line's own.
    bool TakeAsEcho(std::uint8_t byte);

    ReplyCollection& line_;
    std::size_t collected_;
    bool open_;               // a line has characters whose carriage return has not come
    bool lineEnded_ = false;  // nothing more of this event is collected
    bool dropped_ = false;    // a line that can never be acted on was dropped
    bool echo_ = false;       // a whole echo was recognised
    bool heard_ = false;      // a byte that was no echo was taken
    std::vector<std::string> droppedLines_;
};

// Starts a reply line afresh: nothing collected, no line open, no echo awaited.
void StartReplyAfresh(ReplyCollection& line);

// The tool is writing these bytes: a line that echoes sends them back first. Called for
// every write, in order, so that a message written in pieces is awaited whole.
void ExpectEcho(ReplyCollection& line, std::string_view written);

}  // namespace quillon
