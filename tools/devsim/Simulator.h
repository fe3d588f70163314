#pragma once
// The simulator's single loop: reads the line, hands whole messages to the device model,
// writes the replies when they are due, and stops on a signal, the finish command (when
// asked) or the hang-up fault.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/devsim/DeviceModel.h"
#include "tools/devsim/MessageScanner.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/PseudoTerminal.h"
#include "tools/devsim/ReplyQueue.h"

namespace quillon::devsim {

enum class StopReason { Signal, Finish, HangUp, LineFailed };

class Simulator {
public:
    // log and timing may be null. signalFd becomes readable when the simulator is asked to stop.
    Simulator(const DevsimOptions& options, PseudoTerminal& line, std::ostream* log, std::ostream* timing,
              int signalFd);

    // The line rate whenever a message finds it changed, one number a line; null: none.
    void LogRates(std::ostream* rates) { rates_ = rates; }

    StopReason Run();
    const DeviceModel& Device() const { return device_; }

private:
    bool ReadLine(SteadyTime now);
    void Handle(std::vector<ScannedPiece>& pieces);
    void ReleaseDue(SteadyTime now);
    bool WriteOut();
    void Send(std::string_view bytes);
    // How long the loop may sleep: until the next answer is due, to the microsecond, so that
    // a modelled line's answers leave on time rather than at the next millisecond; none
    // when nothing is due.
    std::optional<std::chrono::nanoseconds> PollTimeout(SteadyTime now) const;
    bool ReadyToHangUp(SteadyTime now) const;
    void Stop(StopReason reason);
    void Note(SteadyTime at, std::string_view event);

    const DevsimOptions& options_;
    PseudoTerminal& line_;
    std::ostream* log_;
    std::ostream* timing_;
    std::ostream* rates_ = nullptr;
    unsigned loggedRate_ = 0;
    SteadyTime start_;
    int signalFd_;
    MessageScanner scanner_;
    DeviceModel device_;
    ReplyQueue replies_;
    std::string unsent_;  // released bytes the line has not taken yet
    bool hangUpPending_ = false;
    SteadyTime hangUpStart_{};
    bool finishSeen_ = false;
    bool stopped_ = false;
    StopReason reason_ = StopReason::Signal;
};

}  // namespace quillon::devsim
