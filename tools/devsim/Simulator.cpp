/*
 * Runs one poll loop that carries bytes between the pseudo-terminal and the device model. Incoming
 * bytes are cut into pieces by the scanner and handled by the model, and the responses wait in the
 * reply queue until they are due. Released writes collect in unsent_, which is drained as fast as
 * the line accepts it. Each pass releases and writes before it polls, so the poll's timeout and
 * events reflect what is still waiting. A hang-up is held back until the last reply has been read
 * or a grace period has run out.
 */
#include "tools/devsim/Simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>

#include "link/Protocol.h"

namespace quillon::devsim {
namespace {

using std::chrono::milliseconds;

// Before hanging up, the tool gets the chance to read the last reply: closing the master
// throws away whatever the slave has not read. Bytes written to the master reach the
// slave's queue a moment later, so the queue is trusted only after kHangUpSettle.
constexpr milliseconds kHangUpSettle{50};
constexpr milliseconds kHangUpGrace{1000};
constexpr milliseconds kHangUpCheck{5};
// Replies and echoes that nobody reads are dropped beyond this, as on an overrun line.
constexpr std::size_t kLongestUnsent = 1 << 20;
constexpr std::size_t kReadChunk = 4096;

}  // namespace

Simulator::Simulator(const DevsimOptions& options, PseudoTerminal& line, std::ostream* log, std::ostream* timing,
                     int signalFd)
    : options_(options),
      line_(line),
      log_(log),
      timing_(timing),
      start_(std::chrono::steady_clock::now()),
      signalFd_(signalFd),
      device_(options),
      replies_(options)
{
}

// Times are whole microseconds since construction, so an event 1.5 ms in is written as 1500.
void Simulator::Note(SteadyTime at, std::string_view event)
{
    if (!timing_) return;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
    *timing_ << micros << ' ' << event << '\n';
}

StopReason Simulator::Run()
{
    while (!stopped_) {
        const SteadyTime now = std::chrono::steady_clock::now();
        ReleaseDue(now);
        if (!WriteOut()) {
            Stop(StopReason::LineFailed);
            break;
        }
        if (hangUpPending_ && ReadyToHangUp(now)) {
            line_.HangUp();
            Stop(StopReason::HangUp);
            break;
        }

        // POLLOUT is asked for only while bytes wait; an idle line is nearly always writable, and
        // the loop would spin.
        const short wanted = static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT));
        pollfd watched[2] = {{line_.MasterFd(), wanted, 0}, {signalFd_, POLLIN, 0}};
        const std::optional<std::chrono::nanoseconds> timeout = PollTimeout(now);
        timespec wait{};
        // A timeout of 2.5 s becomes tv_sec 2 and tv_nsec 500,000,000. With no timeout the null
        // pointer lets ppoll sleep until a descriptor wakes it.
        if (timeout) {
            wait.tv_sec = static_cast<time_t>(timeout->count() / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(timeout->count() % 1'000'000'000);
        }
        if (ppoll(watched, 2, timeout ? &wait : nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            Stop(StopReason::LineFailed);
            break;
        }
        if (watched[1].revents & POLLIN) {
            Stop(StopReason::Signal);
            break;
        }
        // Hang-up and error events also lead to a read, whose result decides whether the line has
        // failed. The clock is read again because the poll may have slept long after this pass's
        // time was taken.
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadLine(std::chrono::steady_clock::now())) {
            Stop(StopReason::LineFailed);
            break;
        }
        if (finishSeen_ && options_.ExitAfterFinish) Stop(StopReason::Finish);
    }
    // A message cut short by the stop is still logged.
    std::vector<ScannedPiece> rest;
    scanner_.Flush(rest);
    Handle(rest);
    return reason_;
}

bool Simulator::ReadLine(SteadyTime now)
{
    char buffer[kReadChunk];
    const ssize_t count = read(line_.MasterFd(), buffer, sizeof buffer);
    // Nothing to read yet, or an interrupted read, is no failure; end of file and other errors
    // are.
    if (count < 0) return errno == EAGAIN || errno == EINTR;
    if (count == 0) return false;
    const std::string_view bytes(buffer, static_cast<std::size_t>(count));
    // The echo joins unsent_ here, ahead of the reply to these bytes, which is released on a later
    // pass at the earliest.
    if (options_.Echo) Send(bytes);
    std::vector<ScannedPiece> pieces;
    scanner_.Feed(bytes, now, pieces);
    Handle(pieces);
    return true;
}

void Simulator::Handle(std::vector<ScannedPiece>& pieces)
{
    for (const ScannedPiece& piece : pieces) {
        if (rates_) {
            const unsigned rate = line_.LineRate();
            // loggedRate_ starts at 0, so the first readable rate is logged; a rate that cannot be
            // read also counts as 0.
            if (rate != loggedRate_) *rates_ << rate << '\n' << std::flush;
            loggedRate_ = rate;
        }
        const DeviceResponse response = device_.Handle(piece);
        const bool pageFrame = piece.Kind == PieceKind::Message && piece.Bytes.size() == protocol::kPageFrameLength;
        Note(piece.FirstByte, pageFrame ? "in page" : "in " + EscapeBytes(piece.Bytes.substr(0, 4)));
        if (log_) *log_ << response.LogLine << '\n' << std::flush;
        if (options_.Verbose) std::cerr << "quillon-devsim: " << response.Note << '\n';
        finishSeen_ = finishSeen_ || response.Finish;
        replies_.Add(response);
    }
}

void Simulator::ReleaseDue(SteadyTime now)
{
    // Once a hang-up is pending, replies to later messages stay in the queue.
    if (hangUpPending_) return;
    ReplyQueue::Released released = replies_.Release(now);
    for (const std::string& write : released.Writes) {
        Send(write);
        Note(now, "out");
    }
    if (released.HangUp) {
        hangUpPending_ = true;
        hangUpStart_ = now;
    }
}

void Simulator::Send(std::string_view bytes)
{
    // A write that would pass the limit is dropped whole, never cut.
    if (unsent_.size() + bytes.size() <= kLongestUnsent) unsent_ += bytes;
}

bool Simulator::WriteOut()
{
    while (!unsent_.empty()) {
        const ssize_t written = write(line_.MasterFd(), unsent_.data(), unsent_.size());
        if (written > 0) {
            unsent_.erase(0, static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN keeps the rest in unsent_ for the next POLLOUT; any other error, or a write
            // of zero bytes, ends the run.
            return written < 0 && errno == EAGAIN;  // full: wait until the line takes more
        }
    }
    return true;
}

std::optional<std::chrono::nanoseconds> Simulator::PollTimeout(SteadyTime now) const
{
    if (hangUpPending_) return kHangUpCheck;
    const std::optional<SteadyTime> due = replies_.NextDue();
    if (!due) return std::nullopt;
    // An overdue reply gives zero, not a negative wait. A wait beyond a minute is cut short, and
    // the loop simply works it out again.
    return std::clamp<std::chrono::nanoseconds>(*due - now, std::chrono::nanoseconds::zero(), std::chrono::minutes(1));
}

bool Simulator::ReadyToHangUp(SteadyTime now) const
{
    // A reader that never empties its queue delays the hang-up by one second at most; otherwise it
    // comes from 50 ms on, once both queues are empty.
    if (now - hangUpStart_ >= kHangUpGrace) return true;
    return unsent_.empty() && now - hangUpStart_ >= kHangUpSettle && line_.UnreadBySlave() == 0;
}

void Simulator::Stop(StopReason reason)
{
    stopped_ = true;
    reason_ = reason;
}

}  // namespace quillon::devsim
