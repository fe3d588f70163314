/*
 * Test code's hold on the master end of a pseudo-terminal, with blocking calls built on a
 * descriptor that does not block. Sending and receiving both try the transfer first or poll, then
 * retry on EAGAIN or EINTR; sending throws on failure, receiving returns what it has.
 */
#include "tests/qt/Pty.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillon::test {
namespace {

// Waits for the descriptor to be ready for `events`, however many signals come between.
void WaitFor(int fd, short events, int timeoutMs)
{
    pollfd watched{fd, events, 0};
    while (poll(&watched, 1, timeoutMs) < 0 && errno == EINTR) {
    }
}

}  // namespace

Pty::Pty()
{
    if (!line_.IsOpen()) throw std::runtime_error(line_.Error());
}

void Pty::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // May take only part of the bytes; the rest stays in the view for the next round.
        const ssize_t n = write(line_.MasterFd(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            WaitFor(line_.MasterFd(), POLLOUT, -1);  // the device's end does not block: wait here
            continue;
        }
        if (n < 0) throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Returns fewer than `count` bytes on time-out, end of file or a read error, so callers must check
// the length. A timeout of 0 returns empty without reading.
std::string Pty::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 65536> buffer{};
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        WaitFor(line_.MasterFd(), POLLIN, static_cast<int>(left.count()));
        // Never reads past `count`: with 10 wanted and 4 here, it asks for at most 6, leaving
        // later bytes for the next call.
        const ssize_t n = read(line_.MasterFd(), buffer.data(), std::min(buffer.size(), count - got.size()));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
}

}  // namespace quillon::test
