#pragma once
// Replies on their way out: each cut into the writes it leaves in (in one write, or in
// pieces with pauses between them for --split and --lf-delay, so that the tool reads it
// in pieces; a stray line of noise before it, a pause apart), and each write leaving no
// earlier than it is due, in order.
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devsim/DeviceModel.h"
#include "tools/devsim/Options.h"

namespace quillon::devsim {

struct ReplyWrite {
    std::chrono::milliseconds PauseBefore;  // the least time after the write before it
    std::string Bytes;
};

// The writes of one reply line, in order; none for an empty reply.
std::vector<ReplyWrite> CutReply(std::string_view reply, const DevsimOptions& options);

class ReplyQueue {
public:
    explicit ReplyQueue(const DevsimOptions& options) : options_(options) {}

    // The response's reply and then its hang-up, due no earlier than response.Due.
    void Add(const DeviceResponse& response);

    struct Released {
        std::vector<std::string> Writes;  // each one write on the line, in order
        bool HangUp = false;              // the hang-up's moment has come; nothing after it is released
    };
    // What is due at `now`. A write waits for every write before it, and for its pause
    // after the one before it.
    Released Release(SteadyTime now);
    // When the first waiting write (or hang-up) is due; nothing when none waits.
    std::optional<SteadyTime> NextDue() const;

private:
    struct Outgoing {
        SteadyTime Due;
        std::string Bytes;
        bool HangUp = false;  // marks the moment to hang up
        std::chrono::milliseconds PauseBefore{0};
    };

    const DevsimOptions& options_;
    std::deque<Outgoing> queue_;
};

}  // namespace quillon::devsim
