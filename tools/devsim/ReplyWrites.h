#pragma once
// How a reply goes onto the line: in one write, or in pieces with pauses between them
// (--split, --lf-delay), so that the tool reads it in pieces.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devsim/Options.h"

namespace quillon::devsim {

struct ReplyWrite {
    std::chrono::milliseconds PauseBefore;  // the least time after the write before it
    std::string Bytes;
};

// The writes of one reply line, in order; none for an empty reply.
std::vector<ReplyWrite> CutReply(std::string_view reply, const DevsimOptions& options);

}  // namespace quillon::devsim
