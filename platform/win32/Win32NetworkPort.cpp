#include "platform/win32/Win32NetworkPort.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>

#include "platform/PortError.h"
#include "platform/Texts.h"
#include "platform/win32/Win32Text.h"

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

// The time left until the deadline, as select wants it.
timeval Left(Clock::time_point deadline)
{
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    timeval time{};
    time.tv_sec = static_cast<long>(micros / 1000000);
    time.tv_usec = static_cast<long>(micros % 1000000);
    return time;
}

// Whether the socket becomes readable (or writable) before the deadline.
bool WaitFor(SOCKET socket, bool write, Clock::time_point deadline)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval left = Left(deadline);
    return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &left) > 0;
}

}  // namespace

Win32NetworkPort::Win32NetworkPort(Win32EventLoop& loop) : Win32NetworkPort(loop, Timeouts{}) {}

Win32NetworkPort::Win32NetworkPort(Win32EventLoop& loop, Timeouts timeouts)
    : loop_(loop),
      core_(timeouts, NetworkErrorCodes{WSAEINVAL, WSAECONNREFUSED, WSAETIMEDOUT, WSAECONNRESET, WSAEPROTONOSUPPORT}),
      socketEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),  // as WSACreateEvent makes one
      acknowledgeTimer_(loop.AddTimer([this] {
          loop_.StopTimer(acknowledgeTimer_);  // once
          core_.ReportMissingAcknowledgements();
      }))
{
    core_.OnSend = [this](const std::string& bytes) { Send(bytes); };
    // Told from the event loop, between handlers, and only about the opening it concerns.
    core_.OnNote = [this](const std::string& text) { events_.Later([this, text] { RaiseNote(text); }); };
    WSADATA data;
    if (const int code = WSAStartup(MAKEWORD(2, 2), &data); code != 0)
        throw std::system_error(code, std::system_category(), "WSAStartup");
}

Win32NetworkPort::~Win32NetworkPort()
{
    OnRxChar = nullptr;
    OnLost = nullptr;
    OnNote = nullptr;
    Close();
    loop_.RemoveTimer(acknowledgeTimer_);
    CloseHandle(socketEvent_);
    WSACleanup();
}

void Win32NetworkPort::OpenDevice(const std::string& name, unsigned baudRate)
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
    // From now on the loop watches the connection: received bytes, room for more to
    // send, its end.
    WSAEventSelect(socket_, socketEvent_, FD_READ | FD_WRITE | FD_CLOSE);
    Watch();
    if (core_.Waiting()) events_.QueueReceive();  // line bytes that came with the answer
}

void Win32NetworkPort::Connect()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(core_.Name().Port);
    if (const int code = getaddrinfo(core_.Name().Host.c_str(), port.c_str(), &hints, &found); code != 0)
        throw core_.CannotConnect(code, code == WSAHOST_NOT_FOUND || code == WSANO_DATA
                                            ? std::string(text::kHostNotFound)
                                            : SystemErrorText(code));

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(core_.Timeouts().ConnectMs);
    int code = WSAETIMEDOUT;
    for (const addrinfo* address = found; address != nullptr && socket_ == INVALID_SOCKET; address = address->ai_next) {
        const SOCKET candidate = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (candidate == INVALID_SOCKET) {
            code = WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        ioctlsocket(candidate, FIONBIO, &nonBlocking);
        if (connect(candidate, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) {
            socket_ = candidate;
            break;
        }
        code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) {
            // Connected when writable; refused when reported as an exception (select, not
            // WSAPoll: the latter misses a refused connection before Windows 10 2004).
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(candidate, &writable);
            FD_SET(candidate, &failed);
            timeval left = Left(deadline);
            const int ready = select(0, nullptr, &writable, &failed, &left);
            if (ready > 0 && FD_ISSET(candidate, &writable)) {
                socket_ = candidate;
                break;
            }
            code = WSAETIMEDOUT;
            if (ready > 0) {
                int error = 0;
                int size = sizeof error;
                getsockopt(candidate, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
                code = error != 0 ? error : WSAECONNREFUSED;
            }
        }
        closesocket(candidate);
    }
    freeaddrinfo(found);
    if (socket_ == INVALID_SOCKET) {
        if (code == WSAECONNREFUSED) throw core_.ConnectionRefused();
        if (code == WSAETIMEDOUT) throw core_.ConnectTimedOut();
        throw core_.CannotConnect(code, SystemErrorText(static_cast<unsigned long>(code)));
    }
    // Small writes (a command, a frame's "X") go out at once, not after the last one's acknowledgement.
    BOOL noDelay = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
}

void Win32NetworkPort::OfferComPortControl()
{
    core_.OfferComPortControl();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(core_.Timeouts().ConnectMs);
    bool closed = lostCode_ != 0;
    while (!closed && !core_.ComPortAnswered() && Clock::now() < deadline) {
        if (WaitFor(socket_, false, deadline)) closed = !Receive();
    }
    const std::optional<PortError> failure = core_.ComPortFailure(closed);
    if (!failure) return;
    Discard();
    throw *failure;
}

void Win32NetworkPort::AwaitAcknowledgements()
{
    // Their acknowledgements are checked when they come, and a missing one is told after a while.
    loop_.StartTimer(acknowledgeTimer_, core_.Timeouts().AcknowledgeMs);
}

void Win32NetworkPort::ApplyBaudRate(unsigned baudRate)
{
    if (open_ && core_.RequestRate(baudRate)) AwaitAcknowledgements();
}

void Win32NetworkPort::Send(const std::string& bytes)
{
    outbox_ += bytes;
    Flush();
}

bool Win32NetworkPort::Flush()
{
    while (!outbox_.empty() && socket_ != INVALID_SOCKET) {
        const int sent =
            send(socket_, outbox_.data(), static_cast<int>(std::min<std::size_t>(outbox_.size(), INT_MAX)), 0);
        if (sent == SOCKET_ERROR) {
            const int code = WSAGetLastError();
            if (code == WSAEWOULDBLOCK) return true;  // the rest when the connection has room
            lostCode_ = code;
            ConnectionLost(code);
            return false;
        }
        outbox_.erase(0, static_cast<std::size_t>(sent));
    }
    return socket_ != INVALID_SOCKET;
}

std::size_t Win32NetworkPort::Write(const void* data, std::size_t count)
{
    if (!open_) throw events_.NotOpen(PortOperation::Write);
    if (count == 0) return 0;
    const std::uint64_t closings = events_.Closings();
    outbox_ += core_.Wire(std::string_view(static_cast<const char*>(data), count));
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::uint64_t{core_.Timeouts().WriteConstantMs} +
                                                 std::uint64_t{core_.Timeouts().WritePerByteMs} * count);
    // Waits here, in the handler, without handling messages: bytes that arrive meanwhile
    // are told after the handler has returned.
    while (Flush() && !outbox_.empty() && Clock::now() < deadline) WaitFor(socket_, true, deadline);
    // The connection dropped while the write waited: the port is closed and will be reported.
    if (events_.Closings() != closings) throw Lost(PortOperation::Write, lostCode_);
    deliveredBy_ = Clock::now() + std::chrono::milliseconds(DeliveryMs(count, BaudRate(), core_.Timeouts().DeliverMs));
    // Timed out (the server takes no more): a stream cannot take bytes back, so the rest
    // goes when the server takes it; the write counts as short.
    return count - std::min(count, outbox_.size());
}

std::size_t Win32NetworkPort::InputCount()
{
    if (!open_) throw events_.NotOpen(PortOperation::InputCount);
    return core_.InputCount();
}

std::size_t Win32NetworkPort::Read(void* buffer, std::size_t count)
{
    if (!open_) throw events_.NotOpen(PortOperation::Read);
    return core_.Read(buffer, count);
}

void Win32NetworkPort::Watch()
{
    watch_ = loop_.Watch(socketEvent_, [this] {
        watch_ = 0;
        Signalled();
    });
}

void Win32NetworkPort::Signalled()
{
    WSANETWORKEVENTS happened{};
    WSAEnumNetworkEvents(socket_, socketEvent_, &happened);  // and resets the event
    if (happened.lNetworkEvents & FD_WRITE) Flush();
    const std::size_t before = core_.InputCount();
    bool ended = (happened.lNetworkEvents & FD_CLOSE) != 0;
    if (open_ && (happened.lNetworkEvents & (FD_READ | FD_CLOSE))) ended = !Receive() || ended;
    if (open_ && core_.InputCount() > before) events_.QueueReceive();
    if (open_ && ended) {
        ConnectionLost((happened.lNetworkEvents & FD_CLOSE) ? happened.iErrorCode[FD_CLOSE_BIT] : lostCode_);
        return;
    }
    if (open_) Watch();
}

bool Win32NetworkPort::Receive()
{
    char buffer[4096];
    for (;;) {
        const int got = recv(socket_, buffer, sizeof buffer, 0);
        if (got > 0) {
            core_.Take(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got == 0) return false;  // the server ended the stream
        const int code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) return true;
        lostCode_ = code;
        return false;
    }
}

void Win32NetworkPort::ConnectionLost(int code)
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

PortError Win32NetworkPort::Lost(PortOperation operation, int code) const
{
    const bool closed = code == 0 || code == WSAECONNRESET || code == WSAECONNABORTED;
    return core_.Lost(
        operation, code,
        closed ? std::nullopt : std::optional<std::string>(SystemErrorText(static_cast<unsigned long>(code))));
}

void Win32NetworkPort::CloseDevice()
{
    events_.Closed();  // receive events, notes and reports queued so far are stale now
    core_.Clear();
    loop_.StopTimer(acknowledgeTimer_);
    if (!open_ && socket_ == INVALID_SOCKET) return;
    open_ = false;
    closing_ = true;
    LetTheServerDeliver();
    Discard();
    closing_ = false;
}

void Win32NetworkPort::LetTheServerDeliver()
{
    if (!deliveredBy_) return;
    const Clock::time_point deadline = *deliveredBy_;
    deliveredBy_.reset();
    // What the server sends meanwhile is read and thrown away; what the connection has not
    // taken yet goes as it takes it.
    char sink[4096];
    while (Flush() && Clock::now() < deadline) {
        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(socket_, &readable);
        if (!outbox_.empty()) FD_SET(socket_, &writable);
        timeval left = Left(deadline);
        if (select(0, &readable, &writable, nullptr, &left) <= 0 || !FD_ISSET(socket_, &readable)) continue;
        const int got = recv(socket_, sink, sizeof sink, 0);
        if (got == 0) return;  // the server ended the connection
        if (got == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return;
    }
}

void Win32NetworkPort::Discard()
{
    if (watch_ != 0) loop_.Unwatch(watch_);
    watch_ = 0;
    if (socket_ == INVALID_SOCKET) return;
    WSAEventSelect(socket_, nullptr, 0);
    // Bounded: a server that never stops sending is cut off with a reset after all.
    char sink[4096];
    for (int i = 0; i < 16 && recv(socket_, sink, sizeof sink, 0) > 0; ++i) {
    }
    // What the system took is sent before the end of the stream; what it did not (after
    // a write that timed out) is abandoned.
    outbox_.clear();
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

}  // namespace quillon
