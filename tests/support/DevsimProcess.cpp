/*
 * Runs a program in the background and talks to it over a terminal device. DevsimProcess starts
 * the program, takes the first line it prints as path_, and ends it in the destructor if it has
 * not been reaped by then. LinePeer opens a path as a raw terminal; its reading methods share the
 * buffer received_, which Fill tops up, so bytes one call leaves over go to the next.
 */
#include "tests/support/DevsimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/ChildProcess.h"

namespace quillon::test {
namespace {

// The deadline is a point in time, so a retry after an interrupting signal does not lengthen the
// wait. Once it has passed, poll still looks once with a wait of 0 and finds data that is already
// there.
int PollFor(int fd, long long deadline)
{
    pollfd watched{fd, POLLIN, 0};
    for (;;) {
        const long long left = deadline - MonotonicMs();
        const int ready = poll(&watched, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

// The first line on the pipe, without its line feed; empty when none came in time.
std::string ReadFirstLine(int fd, int timeoutMs)
{
    const long long deadline = MonotonicMs() + timeoutMs;
    std::string line;
    char c = 0;
    // Polling before each byte keeps the read from blocking past the deadline. A line cut off by
    // the deadline or the end of the pipe is dropped, not returned in part.
    while (PollFor(fd, deadline) > 0 && read(fd, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
    }
    return {};
}

}  // namespace

DevsimProcess::DevsimProcess(const std::string& binary, const std::vector<std::string>& arguments)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return;
    pid_ = StartProcess(binary, arguments, output[1], -1);
    close(output[1]);
    if (pid_ > 0) path_ = ReadFirstLine(output[0], kPatienceMs);
    close(output[0]);
}

DevsimProcess::~DevsimProcess()
{
    // SIGKILL follows only if the program has not ended within Stop's default wait after SIGTERM.
    if (pid_ > 0 && !status_ && !Stop(SIGTERM)) Stop(SIGKILL);
}

std::optional<int> DevsimProcess::WaitForExit(int timeoutMs)
{
    // A child can be reaped only once, so the first status found is kept and returned from then
    // on.
    if (pid_ <= 0 || status_) return status_;
    status_ = WaitForChild(pid_, timeoutMs);
    return status_;
}

std::optional<int> DevsimProcess::Stop(int signal, int timeoutMs)
{
    // After reaping, the system may give the process id to another program, so no signal is sent
    // then.
    if (pid_ > 0 && !status_) kill(pid_, signal);
    return WaitForExit(timeoutMs);
}

LinePeer::LinePeer(const std::string& path)
{
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
        cfmakeraw(&settings);
        // The descriptor is kept only when raw mode took effect; otherwise fd_ ends as -1, on
        // which Fill gives up at once.
        if (tcsetattr(fd_, TCSANOW, &settings) == 0) return;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

LinePeer::~LinePeer()
{
    if (fd_ >= 0) close(fd_);
}

bool LinePeer::Write(std::string_view bytes)
{
    // write may take only part: of 10 bytes with 4 accepted, the next round sends the other 6.
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Does at most one read. True means that trying again makes sense, even if an interrupted read
// added nothing; false means that the deadline passed or the line is gone. A hang-up is remembered
// in hungUp_.
bool LinePeer::Fill(long long deadline)
{
    if (hungUp_ || fd_ < 0 || PollFor(fd_, deadline) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) {
        hungUp_ = true;
        return false;
    }
    received_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

std::string LinePeer::Read(std::size_t count, int timeoutMs)
{
    const long long deadline = MonotonicMs() + timeoutMs;
    while (received_.size() < count && Fill(deadline)) {
    }
    // At the time-out this returns fewer bytes than asked for, perhaps none.
    std::string bytes = received_.substr(0, count);
    received_.erase(0, bytes.size());
    return bytes;
}

std::string LinePeer::ReadThrough(std::string_view text, int timeoutMs)
{
    const long long deadline = MonotonicMs() + timeoutMs;
    while (received_.find(text) == std::string::npos && Fill(deadline)) {
    }
    const std::size_t at = received_.find(text);
    // With "OK\n>" received and "\n" sought, at is 2 and length 3, so ">" stays for the next call.
    // If the text never came, everything received is handed out.
    const std::size_t length = at == std::string::npos ? received_.size() : at + text.size();
    std::string bytes = received_.substr(0, length);
    received_.erase(0, length);
    return bytes;
}

std::vector<std::string> LinePeer::ReadsThrough(std::string_view text, int timeoutMs)
{
    const long long deadline = MonotonicMs() + timeoutMs;
    std::vector<std::string> reads;
    if (!received_.empty()) reads.push_back(received_);
    std::size_t before = received_.size();
    // The search covers the whole buffer, so a text split over two reads is found. With "AB" held
    // and "CD" read, before is 2 and the new entry is "CD".
    while (received_.find(text) == std::string::npos && Fill(deadline)) {
        if (received_.size() > before) reads.push_back(received_.substr(before));
        before = received_.size();
    }
    // Unlike in ReadThrough, bytes after the text are not kept: they are already part of the last
    // entry.
    received_.clear();
    return reads;
}

bool LinePeer::WaitForHangUp(std::string& before, int timeoutMs)
{
    const long long deadline = MonotonicMs() + timeoutMs;
    while (Fill(deadline)) {
    }
    // The remaining bytes are appended to the caller's string even when the time-out came first.
    before += received_;
    received_.clear();
    return hungUp_;
}

}  // namespace quillon::test
