#include "platform/posix/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/PortError.h"
#include "platform/PortRefusal.h"
#include "platform/Texts.h"
#include "platform/posix/ProcFacts.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

// Received bytes that nobody reads are dropped beyond this, as on an overrun line.
constexpr std::size_t kLongestInbox = 1 << 20;

struct Rate {
    unsigned bits;
    speed_t speed;
};
// The rates termios names (B0 is none: it hangs the line up). Those above 38400 are not
// in POSIX itself; each is there where the system defines it.
constexpr Rate kRates[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

std::optional<speed_t> SpeedFor(unsigned baudRate)
{
    for (const Rate& rate : kRates)
        if (rate.bits == baudRate) return rate.speed;
    return std::nullopt;
}

PortError SystemFailure(PortOperation operation, int code, const std::string& hint = {})
{
    return PortError(operation, code, std::strerror(code), hint);
}

// The line as the logic wants it: raw (every byte as it is, none taken as a signal, a
// line end or flow control), 8N1, no flow control, the receiver on, the modem's lines
// not waited for. False when the rate is none termios has.
bool MakeRaw(termios& line, unsigned baudRate)
{
    const std::optional<speed_t> speed = SpeedFor(baudRate);
    if (!speed) return false;
    cfmakeraw(&line);
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
    line.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    // At least one byte a read, no time between bytes: on the non-blocking descriptor a read
    // finds what waits, or fails with EAGAIN when nothing does, and reads 0 bytes (the end
    // of the file) only once the line has hung up. (With VMIN 0 an empty queue reads as 0
    // bytes too, and a hang-up could not be told from it.)
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    cfsetispeed(&line, *speed);
    cfsetospeed(&line, *speed);
    return true;
}

// Asks the driver to hand received bytes over at once. A USB adapter otherwise holds a
// short reply for its latency timer (16 ms on common chips), a third of a page's time at
// 115200 bit/s. Drivers without the setting refuse (a pseudo-terminal: ENOTTY), which is
// no error.
bool AskForLowLatency(int fd)
{
#ifdef __linux__
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return false;
    if (settings.flags & ASYNC_LOW_LATENCY) return true;
    settings.flags |= ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &settings) == 0;
#else
    (void)fd;
    return false;
#endif
}

// Milliseconds until the deadline, for poll; 0 once it has passed.
int MsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

}  // namespace

PosixSerialPort::PosixSerialPort(Reactor& reactor) : PosixSerialPort(reactor, WriteTimeout{}) {}

PosixSerialPort::PosixSerialPort(Reactor& reactor, WriteTimeout writeTimeout)
    : reactor_(reactor), writeTimeout_(writeTimeout)
{
}

PosixSerialPort::~PosixSerialPort()
{
    OnRxChar = nullptr;
    OnLost = nullptr;
    Close();
}

std::string PosixSerialPort::DevicePath(const std::string& name)
{
    if (name.find('/') == std::string::npos) return "/dev/" + name;
    if (name.front() == '/') return name;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? name : absolute.lexically_normal().string();
}

bool PosixSerialPort::IsStandardRate(unsigned baudRate)
{
    return SpeedFor(baudRate).has_value();
}

void PosixSerialPort::OpenDevice(const std::string& name, unsigned baudRate)
{
    const std::string path = DevicePath(name);
    // Not blocking: neither for the modem's carrier at the opening nor later, for reads
    // and writes, which wait in poll with their own time-outs.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        // Refused although it exists: not this user's to use, or held by another program
        // for its exclusive use (TIOCEXCL: EBUSY).
        const bool refused = code == EACCES || code == EPERM || code == EBUSY;
        throw SystemFailure(PortOperation::Open, code, refused ? RefusalHint(RefusalOf(path)) : std::string());
    }
    const auto refuse = [fd](int code, const std::string& hint = {}) {
        close(fd);
        return SystemFailure(PortOperation::Open, code, hint);
    };
    // What is no terminal (a file, /dev/null) has no line settings: ENOTTY.
    termios line{};
    if (tcgetattr(fd, &line) != 0) throw refuse(errno);
    // For exclusive use, against other programs and other openings of this one: TIOCEXCL
    // refuses another program's opening (EBUSY), but not root's, which may open any
    // terminal; a lock on the open file is refused to anyone, root too, whatever path
    // names the device. Another holder's lock is told as TIOCEXCL's refusal is.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno == EWOULDBLOCK ? EBUSY : errno;
        throw refuse(code, code == EBUSY ? RefusalHint(RefusalOf(path)) : std::string());
    }
    if (!MakeRaw(line, baudRate)) throw refuse(EINVAL);
    if (tcsetattr(fd, TCSANOW, &line) != 0) throw refuse(errno);
    // The terminal's exclusive flag outlives this descriptor while another one of the
    // device is open (a pseudo-terminal's device end): CloseDevice clears it again.
    exclusive_ = ioctl(fd, TIOCEXCL) == 0;
    // Held off where the device has these lines; a pseudo-terminal has none (ENOTTY),
    // which is no error. (Linux raises both at the opening, before this.)
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &lines);
    lowLatency_ = AskForLowLatency(fd);

    fd_ = fd;
    inbox_.clear();
    watch_ = reactor_.Watch(fd_, Reactor::Direction::Reading, [this] { Readable(); });
}

void PosixSerialPort::CloseDevice()
{
    events_.Closed();  // receive events and reports queued so far are stale now
    inbox_.clear();
    if (fd_ < 0) return;
    reactor_.Unwatch(watch_);
    watch_ = 0;
    // Received bytes not yet read are thrown away. Bytes that a finished Write handed to
    // the driver are not: they count as sent, and flushing the output here would drop the
    // finish command written just before the close.
    tcflush(fd_, TCIFLUSH);
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    exclusive_ = false;
    close(fd_);  // and with it the lock
    fd_ = -1;
}

void PosixSerialPort::ApplyBaudRate(unsigned baudRate)
{
    // A port lost under the tool and not yet told keeps the rate for its next opening.
    if (fd_ < 0) return;
    termios line{};
    if (tcgetattr(fd_, &line) != 0) throw SystemFailure(PortOperation::Settings, errno);
    const std::optional<speed_t> speed = SpeedFor(baudRate);
    if (!speed) throw SystemFailure(PortOperation::Settings, EINVAL);
    cfsetispeed(&line, *speed);
    cfsetospeed(&line, *speed);
    if (tcsetattr(fd_, TCSANOW, &line) != 0) throw SystemFailure(PortOperation::Settings, errno);
}

std::size_t PosixSerialPort::Write(const void* data, std::size_t count)
{
    if (fd_ < 0) throw events_.NotOpen(PortOperation::Write);
    const auto* bytes = static_cast<const char*>(data);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::uint64_t{writeTimeout_.constantMs} +
                                                 std::uint64_t{writeTimeout_.perByteMs} * count);
    std::size_t written = 0;
    while (written < count) {
        const ssize_t took = write(fd_, bytes + written, count - written);
        if (took > 0) {
            written += static_cast<std::size_t>(took);
            continue;
        }
        if (took < 0 && errno == EINTR) continue;
        if (took < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw Fail(PortOperation::Write, errno);
        // The driver's queue is full: this handler waits for room, handling no event, so
        // bytes that arrive meanwhile are told after it has returned. Timed out, what the
        // driver took counts and the rest is abandoned, not sent later.
        if (Clock::now() >= deadline) break;
        pollfd room{fd_, POLLOUT, 0};
        if (poll(&room, 1, MsUntil(deadline)) > 0 && (room.revents & (POLLHUP | POLLERR | POLLNVAL)))
            throw Fail(PortOperation::Write, EIO);  // the line hung up under the write
    }
    return written;
}

std::size_t PosixSerialPort::InputCount()
{
    if (fd_ < 0) throw events_.NotOpen(PortOperation::InputCount);
    return inbox_.size();
}

std::size_t PosixSerialPort::Read(void* buffer, std::size_t count)
{
    if (fd_ < 0) throw events_.NotOpen(PortOperation::Read);
    // Takes only what has been received already: never waits.
    const std::size_t got = std::min(count, inbox_.size());
    std::memcpy(buffer, inbox_.data(), got);
    inbox_.erase(0, got);
    return got;
}

void PosixSerialPort::Readable()
{
    const std::size_t before = inbox_.size();
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            inbox_.append(
                chunk, std::min(static_cast<std::size_t>(got), kLongestInbox - std::min(kLongestInbox, inbox_.size())));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The end of the file is a terminal that hung up (a pseudo-terminal whose device
        // end closed reads so): told as the system tells a device that went away.
        Fail(PortOperation::Read, got == 0 ? EIO : errno);
        return;
    }
    if (inbox_.size() > before) events_.QueueReceive();
}

PortError PosixSerialPort::Fail(PortOperation operation, int code)
{
    const PortError failure = SystemFailure(operation, code, std::string(text::kPortLost));
    CloseDevice();
    // Told from the event loop, between handlers; not if the logic closed the port meanwhile.
    events_.Lose(failure, [this](const PortError& lost) {
        if (Connected()) ReportLost(lost);
    });
    return failure;
}

}  // namespace quillon
