#pragma once
// What the simulated boot software does with each message: the log line, the reply and
// when it may leave, the pages it keeps, and the faults asked for on the command line.
#include <chrono>
#include <string>
#include <string_view>

#include "tools/devsim/MessageScanner.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/ReceivedImage.h"

namespace quillon::devsim {

// An unrecognised reply: one character that means nothing to the tool.
inline constexpr char kGarbageReply = '?';
// A line of noise of a length no reply has, and the pause between it and the answer.
inline constexpr std::chrono::milliseconds kStrayPause{20};

struct DeviceResponse {
    std::string LogLine;  // without line end
    std::string Reply;    // the reply line with its line end; empty when nothing is sent
    std::string Stray;    // a line of noise with its line end, sent before the reply; usually empty
    SteadyTime Due;       // the reply (and a hang-up) leaves no earlier than this
    bool HangUp = false;  // hang up the line once the reply is out
    bool Finish = false;  // the finish command arrived
    std::string Note;     // a human-readable line for --verbose
};

class DeviceModel {
public:
    explicit DeviceModel(const DevsimOptions& options) : options_(options) {}

    DeviceResponse Handle(const ScannedPiece& piece);
    const ReceivedImage& Image() const { return image_; }

private:
    DeviceResponse HandlePage(const ReceivedPage& page, const ScannedPiece& piece);
    std::string ReplyLine(std::string_view text) const;
    bool PagesMuted() const;
    // The page faults hold in this upgrade (DevsimOptions::FaultyUpgrades).
    bool FaultsHold() const;
    // The modelled time the message took on the line.
    SteadyTime LineDone(const ScannedPiece& piece) const;

    const DevsimOptions& options_;
    ReceivedImage image_;
    unsigned goodPages_ = 0;
    unsigned upgrades_ = 0;  // prepare commands received
};

}  // namespace quillon::devsim
