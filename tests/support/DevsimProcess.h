#pragma once
// End-to-end helpers: quillon-devsim as a child process, and the tool's end of its
// pseudo-terminal. Plain POSIX; every wait has a time-out, kPatienceMs unless given.
#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace quillon::test {

// Starts the simulated device and reads the terminal path from its first output line.
class DevsimProcess {
public:
    DevsimProcess(const std::string& binary, const std::vector<std::string>& arguments);
    ~DevsimProcess();  // stops it if it still runs
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // Empty when the process did not start or exited without printing a path.
    const std::string& Path() const { return path_; }

    // The exit status (128 + signal number when killed by a signal), or nothing when it
    // has not ended within the time-out.
    std::optional<int> WaitForExit(int timeoutMs = kPatienceMs);
    std::optional<int> Stop(int signal = SIGTERM, int timeoutMs = kPatienceMs);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string path_;
};

// The terminal opened as the tool opens a serial port: read-write, not the controlling
// terminal, raw mode set at once.
class LinePeer {
public:
    explicit LinePeer(const std::string& path);
    ~LinePeer();
    LinePeer(const LinePeer&) = delete;
    LinePeer& operator=(const LinePeer&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Write(std::string_view bytes);

    // Up to `count` bytes; fewer when the time-out passes or the line goes away.
    std::string Read(std::size_t count, int timeoutMs = kPatienceMs);
    // Bytes up to and including the first `text` in them; everything received so far
    // when the time-out passes or the line goes away first.
    std::string ReadThrough(std::string_view text, int timeoutMs = kPatienceMs);
    // As ReadThrough, but each read's bytes apart, as the line handed them over, and
    // everything received; bytes received before the call count as one read.
    std::vector<std::string> ReadsThrough(std::string_view text, int timeoutMs = kPatienceMs);
    // Whether the line went away (a read gives 0 or fails) within the time-out; the
    // bytes read before that are added to `before`.
    bool WaitForHangUp(std::string& before, int timeoutMs = kPatienceMs);

private:
    // Reads what is waiting into received_, waiting until `deadline` (milliseconds on
    // the monotonic clock) for something to arrive. False on time-out or hang-up.
    bool Fill(long long deadline);

    int fd_ = -1;
    bool hungUp_ = false;
    std::string received_;  // read but not yet handed out
};

}  // namespace quillon::test
