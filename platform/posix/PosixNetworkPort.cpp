#include "platform/posix/PosixNetworkPort.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/PortError.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

// A peer that has gone makes a write fail with EPIPE rather than end the program.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE on the socket instead (macOS)
#endif

int MsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Whether the socket becomes ready for `events` before the deadline, however many signals
// come between.
bool WaitFor(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd watched{socket, events, 0};
        const int ready = poll(&watched, 1, MsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// The failures of a socket that mean the server ended the connection.
bool EndedByTheServer(int code)
{
    return code == 0 || code == ECONNRESET || code == EPIPE || code == ECONNABORTED;
}

}  // namespace

PosixNetworkPort::PosixNetworkPort(Reactor& reactor) : PosixNetworkPort(reactor, Timeouts{}) {}

PosixNetworkPort::PosixNetworkPort(Reactor& reactor, Timeouts timeouts)
    : reactor_(reactor),
      core_(timeouts, NetworkErrorCodes{EINVAL, ECONNREFUSED, ETIMEDOUT, ECONNRESET, EPROTONOSUPPORT}),
      acknowledgeTimer_(reactor.NewTimer())
{
    core_.OnSend = [this](const std::string& bytes) { Send(bytes); };
    // Told from the event loop, between handlers, and only about the opening it concerns.
    core_.OnNote = [this](const std::string& text) { events_.Later([this, text] { RaiseNote(text); }); };
    acknowledgeTimer_->OnTimer = [this] {
        acknowledgeTimer_->SetEnabled(false);  // once
        core_.ReportMissingAcknowledgements();
    };
}

PosixNetworkPort::~PosixNetworkPort()
{
    OnRxChar = nullptr;
    OnLost = nullptr;
    OnNote = nullptr;
    Close();
}

void PosixNetworkPort::OpenDevice(const std::string& name, unsigned baudRate)
{
    core_.Start(name);
    outbox_.clear();
    lostCode_ = 0;
    deliveredBy_.reset();
    Connect();
    if (core_.Rfc2217()) {
        OfferComPortControl();
        core_.RequestLineSettings(baudRate);
        AwaitAcknowledgements();
    }
    open_ = true;
    // From now on the loop watches the connection: received bytes and its end, and room
    // for more while bytes wait to be sent.
    readWatch_ = reactor_.Watch(socket_, Reactor::Direction::Reading, [this] { Readable(); });
    if (!outbox_.empty()) WatchForRoom();
    if (core_.Waiting()) events_.QueueReceive();  // line bytes that came with the answer
}

void PosixNetworkPort::Connect()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(core_.Name().Port);
    if (const int code = getaddrinfo(core_.Name().Host.c_str(), port.c_str(), &hints, &found); code != 0) {
        if (code == EAI_SYSTEM) throw core_.CannotConnect(errno, std::strerror(errno));
        const bool unknown = code == EAI_NONAME
#ifdef EAI_NODATA
                             || code == EAI_NODATA
#endif
            ;
        throw core_.CannotConnect(EHOSTUNREACH, unknown ? std::string(text::kHostNotFound) : gai_strerror(code));
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(core_.Timeouts().ConnectMs);
    int code = ETIMEDOUT;
    for (const addrinfo* address = found; address != nullptr && socket_ < 0; address = address->ai_next) {
        const int candidate = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (candidate < 0) {
            code = errno;
            continue;
        }
        fcntl(candidate, F_SETFD, FD_CLOEXEC);
        fcntl(candidate, F_SETFL, fcntl(candidate, F_GETFL) | O_NONBLOCK);
#ifdef SO_NOSIGPIPE
        const int noSignal = 1;
        setsockopt(candidate, SOL_SOCKET, SO_NOSIGPIPE, &noSignal, sizeof noSignal);
#endif
        if (connect(candidate, address->ai_addr, address->ai_addrlen) == 0) {
            socket_ = candidate;
            break;
        }
        code = errno;
        if (code == EINPROGRESS || code == EINTR) {
            // Connected when writable, unless the socket's own error says otherwise.
            code = ETIMEDOUT;
            if (WaitFor(candidate, POLLOUT, deadline)) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(candidate, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error == 0) {
                    socket_ = candidate;
                    break;
                }
                code = error;
            }
        }
        close(candidate);
    }
    freeaddrinfo(found);
    if (socket_ < 0) {
        if (code == ECONNREFUSED) throw core_.ConnectionRefused();
        if (code == ETIMEDOUT) throw core_.ConnectTimedOut();
        throw core_.CannotConnect(code, std::strerror(code));
    }
    // Small writes (a command, a frame's "X") go out at once, not after the last one's acknowledgement.
    const int noDelay = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

void PosixNetworkPort::OfferComPortControl()
{
    core_.OfferComPortControl();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(core_.Timeouts().ConnectMs);
    bool closed = lostCode_ != 0 || socket_ < 0;
    while (!closed && !core_.ComPortAnswered() && Clock::now() < deadline) {
        if (WaitFor(socket_, POLLIN, deadline)) closed = !Receive();
    }
    const std::optional<PortError> failure = core_.ComPortFailure(closed);
    if (!failure) return;
    Discard();
    throw *failure;
}

void PosixNetworkPort::AwaitAcknowledgements()
{
    // Their acknowledgements are checked when they come, and a missing one is told after a while.
    acknowledgeTimer_->SetEnabled(false);
    acknowledgeTimer_->SetInterval(core_.Timeouts().AcknowledgeMs);
    acknowledgeTimer_->SetEnabled(true);
}

void PosixNetworkPort::ApplyBaudRate(unsigned baudRate)
{
    if (open_ && core_.RequestRate(baudRate)) AwaitAcknowledgements();
}

void PosixNetworkPort::Send(const std::string& bytes)
{
    outbox_ += bytes;
    if (Flush() && !outbox_.empty()) WatchForRoom();
}

bool PosixNetworkPort::Flush()
{
    while (!outbox_.empty() && socket_ >= 0) {
        const ssize_t sent = send(socket_, outbox_.data(), outbox_.size(), kSendFlags);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // the rest when there is room
        if (sent < 0) {
            lostCode_ = errno;
            ConnectionLost(lostCode_);
            return false;
        }
        outbox_.erase(0, static_cast<std::size_t>(sent));
    }
    return socket_ >= 0;
}

void PosixNetworkPort::WatchForRoom()
{
    if (!open_ || roomWatch_ != 0) return;
    roomWatch_ = reactor_.Watch(socket_, Reactor::Direction::Writing, [this] {
        if (Flush() && outbox_.empty() && roomWatch_ != 0) {
            reactor_.Unwatch(roomWatch_);
            roomWatch_ = 0;
        }
    });
}

std::size_t PosixNetworkPort::Write(const void* data, std::size_t count)
{
    if (!open_) throw events_.NotOpen(PortOperation::Write);
    if (count == 0) return 0;
    const std::uint64_t closings = events_.Closings();
    outbox_ += core_.Wire(std::string_view(static_cast<const char*>(data), count));
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::uint64_t{core_.Timeouts().WriteConstantMs} +
                                                 std::uint64_t{core_.Timeouts().WritePerByteMs} * count);
    // Waits here, in the handler, handling no event: bytes that arrive meanwhile are told
    // after the handler has returned.
    while (Flush() && !outbox_.empty() && Clock::now() < deadline) WaitFor(socket_, POLLOUT, deadline);
    // The connection dropped while the write waited: the port is closed and will be reported.
    if (events_.Closings() != closings) throw Lost(PortOperation::Write, lostCode_);
    deliveredBy_ = Clock::now() + std::chrono::milliseconds(DeliveryMs(count, BaudRate(), core_.Timeouts().DeliverMs));
    // Timed out (the server takes no more): a stream cannot take bytes back, so the rest
    // goes when the server takes it; the write counts as short.
    if (!outbox_.empty()) WatchForRoom();
    return count - std::min(count, outbox_.size());
}

std::size_t PosixNetworkPort::InputCount()
{
    if (!open_) throw events_.NotOpen(PortOperation::InputCount);
    return core_.InputCount();
}

std::size_t PosixNetworkPort::Read(void* buffer, std::size_t count)
{
    if (!open_) throw events_.NotOpen(PortOperation::Read);
    return core_.Read(buffer, count);
}

void PosixNetworkPort::Readable()
{
    const std::size_t before = core_.InputCount();
    const bool ended = !Receive();
    if (open_ && core_.InputCount() > before) events_.QueueReceive();
    if (open_ && ended) ConnectionLost(lostCode_);
}

bool PosixNetworkPort::Receive()
{
    char buffer[4096];
    while (socket_ >= 0) {
        const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
        if (got > 0) {
            core_.Take(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got == 0) return false;  // the server ended the stream
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        lostCode_ = errno;
        return false;
    }
    return false;
}

void PosixNetworkPort::ConnectionLost(int code)
{
    if (!open_ || closing_) return;
    lostCode_ = code;
    const PortError failure = Lost(PortOperation::Read, code);
    deliveredBy_.reset();  // nothing more reaches the server
    CloseDevice();
    // Told from the event loop, between handlers; not if the logic closed the port meanwhile.
    events_.Lose(failure, [this](const PortError& lost) {
        if (Connected()) ReportLost(lost);
    });
}

PortError PosixNetworkPort::Lost(PortOperation operation, int code) const
{
    return core_.Lost(operation, code,
                      EndedByTheServer(code) ? std::nullopt : std::optional<std::string>(std::strerror(code)));
}

void PosixNetworkPort::CloseDevice()
{
    events_.Closed();  // receive events, notes and reports queued so far are stale now
    core_.Clear();
    acknowledgeTimer_->SetEnabled(false);
    if (!open_ && socket_ < 0) return;
    open_ = false;
    closing_ = true;
    LetTheServerDeliver();
    Discard();
    closing_ = false;
}

void PosixNetworkPort::LetTheServerDeliver()
{
    if (!deliveredBy_) return;
    const Clock::time_point deadline = *deliveredBy_;
    deliveredBy_.reset();
    // What the server sends meanwhile is read and thrown away; what the connection has not
    // taken yet goes as it takes it.
    char sink[4096];
    while (Flush() && Clock::now() < deadline) {
        pollfd watched{socket_, static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT)), 0};
        const int ready = poll(&watched, 1, MsUntil(deadline));
        if (ready <= 0 || !(watched.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = recv(socket_, sink, sizeof sink, 0);
        if (got == 0) return;  // the server ended the connection
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    }
}

void PosixNetworkPort::Discard()
{
    for (Reactor::WatchId* watch : {&readWatch_, &roomWatch_}) {
        if (*watch != 0) reactor_.Unwatch(*watch);
        *watch = 0;
    }
    if (socket_ < 0) return;
    // Bounded: a server that never stops sending is cut off with a reset after all.
    char sink[4096];
    for (int i = 0; i < 16 && recv(socket_, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    // What the system took is sent before the end of the stream; what it did not (after
    // a write that timed out) is abandoned.
    outbox_.clear();
    close(socket_);
    socket_ = -1;
}

}  // namespace quillon
