/*
 * Plays the device on the master side of a pseudo-terminal while the port under test uses the
 * slave side. Send, Receive and Drain retry around poll, because the master does not block and
 * signals can interrupt a call. A delayed HangUp and StartReplyDuringWrite share the one helper_
 * thread, so each first joins the previous run. That join also makes helperRead_ readable without
 * a lock.
 */
#include "tests/support/PtyLine.h"

#include <poll.h>
#include <termios.h>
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
    // The outcome is not reported: after a time-out or an error the caller learns the state from
    // its next read or write.
    while (poll(&watched, 1, timeoutMs) < 0 && errno == EINTR) {
    }
}

unsigned RateOf(speed_t speed)
{
    // The termios speed constants are codes and need not equal the rate, hence the table; a speed
    // not listed gives 0.
    static constexpr std::pair<speed_t, unsigned> kRates[] = {
        {B1200, 1200},     {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
        {B38400, 38400},   {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
        {B921600, 921600}, {B1000000, 1000000}, {B2000000, 2000000}, {B4000000, 4000000},
    };
    for (const auto& [constant, rate] : kRates)
        if (constant == speed) return rate;
    return 0;
}

}  // namespace

PtyLine::PtyLine()
{
    if (!line_.IsOpen()) throw std::runtime_error(line_.Error());
}

PtyLine::~PtyLine()
{
    // Destroying a joinable std::thread ends the program, and the helper still uses line_, so it
    // must finish before the members go.
    if (helper_.joinable()) helper_.join();
}

void PtyLine::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(line_.MasterFd(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            WaitFor(line_.MasterFd(), POLLOUT, -1);  // the device's end does not block: wait here
            continue;
        }
        if (n < 0) throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
        // A write may take only part: if 4 of 10 bytes went, the next pass sends the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string PtyLine::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 65536> buffer{};
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        WaitFor(line_.MasterFd(), POLLIN, static_cast<int>(left.count()));
        // Never asks for more than is missing, so with 7 of 10 bytes here it reads at most 3 and
        // later bytes stay for the next call.
        const ssize_t n = read(line_.MasterFd(), buffer.data(), std::min(buffer.size(), count - got.size()));
        // Nothing to read after a time-out also lands here; the deadline check above then ends the
        // loop with what has come.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
}

std::size_t PtyLine::Drain(std::chrono::milliseconds quiet)
{
    std::size_t count = 0;
    std::array<char, 65536> buffer{};
    for (;;) {
        pollfd watched{line_.MasterFd(), POLLIN, 0};
        // The quiet time starts anew after each read: with 50 ms, and bytes at 40 and 80, the call
        // returns at about 130.
        const int ready = poll(&watched, 1, static_cast<int>(quiet.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return count;
        const ssize_t n = read(line_.MasterFd(), buffer.data(), buffer.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return count;
        count += static_cast<std::size_t>(n);
    }
}

std::string PtyLine::Settings()
{
    termios line{};
    if (tcgetattr(line_.SlaveFd(), &line) != 0) return "unreadable: " + std::string(std::strerror(errno));
    const tcflag_t size = line.c_cflag & CSIZE;
    // The size is a value in a multi-bit field, not a flag, so it is masked out and compared
    // whole.
    const int bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    // One of these flags left on is enough for raw=0, since each would alter, echo or interpret
    // bytes.
    const bool raw = !(line.c_lflag & (ICANON | ECHO | ISIG)) && !(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP)) &&
                     !(line.c_oflag & OPOST);
    return "rate=" + std::to_string(RateOf(cfgetospeed(&line))) + " csize=" + std::to_string(bits) +
           " parity=" + std::to_string((line.c_cflag & PARENB) ? 1 : 0) +
           " stopbits=" + std::to_string((line.c_cflag & CSTOPB) ? 2 : 1) +
           " rtscts=" + std::to_string((line.c_cflag & CRTSCTS) ? 1 : 0) +
           " xonxoff=" + std::to_string((line.c_iflag & (IXON | IXOFF)) ? 1 : 0) +
           " raw=" + std::to_string(raw ? 1 : 0);
}

void PtyLine::HangUp(std::chrono::milliseconds after)
{
    // Without a delay the line is hung up before the call returns, and no thread is started.
    if (after.count() == 0) {
        line_.HangUp();
        return;
    }
    if (helper_.joinable()) helper_.join();
    helper_ = std::thread([this, after] {
        std::this_thread::sleep_for(after);
        line_.HangUp();
    });
}

void PtyLine::StartReplyDuringWrite(std::string_view bytes, std::size_t count)
{
    if (helper_.joinable()) helper_.join();
    // The bytes are copied into the thread, as the caller's view may end before Send runs.
    helper_ = std::thread([this, reply = std::string(bytes), count] {
        Send(reply);
        // Nothing is read for these 100 ms, so what the port writes meanwhile has to wait in the
        // line.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        helperRead_ = Receive(count).size();
    });
}

std::size_t PtyLine::FinishReplyDuringWrite()
{
    // Can last as long as Receive's default time-out when fewer than the expected bytes arrive;
    // the count returned is then short.
    if (helper_.joinable()) helper_.join();
    return helperRead_;
}

}  // namespace quillon::test
