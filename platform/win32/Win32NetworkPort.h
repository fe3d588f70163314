#pragma once
// A serial port on another machine, served over TCP (by ser2net, say), on Winsock, with
// the meaning and the texts of the POSIX platform's (platform/posix/PosixNetworkPort.h):
// tcp://HOST:PORT carries the line's bytes raw and leaves the line settings to the
// server; rfc2217://HOST:PORT speaks telnet with the serial-port control option and asks
// the server for the rate, 8 data bits, no parity, one stop bit, no flow control and DTR
// and RTS off. Opening connects (or fails at once for a refused connection, after the
// connect time-out for a silent host); writes are synchronous with the serial port's
// time-out; receive events come from the event loop only; a connection that drops is
// closed at once and reported as a lost port. Closing right after a write keeps the
// connection a moment first: a server (ser2net) drops the bytes it has not yet handed to
// its device when the connection ends, the finish command written just before the close
// among them. What is not the socket's (the name, the codec, the received bytes, the
// settings asked for, the texts) is NetworkPortCore's.
#include <winsock2.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/NetworkPortCore.h"
#include "platform/PortEvents.h"
#include "platform/SerialPort.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32PortEvents.h"

namespace quillon {

class Win32NetworkPort : public SerialPort {
public:
    using Timeouts = NetworkPortTimeouts;
    explicit Win32NetworkPort(Win32EventLoop& loop);
    Win32NetworkPort(Win32EventLoop& loop, Timeouts timeouts);
    ~Win32NetworkPort() override;
    Win32NetworkPort(const Win32NetworkPort&) = delete;
    Win32NetworkPort& operator=(const Win32NetworkPort&) = delete;

    std::size_t Write(const void* data, std::size_t count) override;
    std::size_t InputCount() override;
    std::size_t Read(void* buffer, std::size_t count) override;

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    using Clock = std::chrono::steady_clock;

    void Connect();
    void OfferComPortControl();
    void AwaitAcknowledgements();
    // Queues the bytes behind those not sent yet and sends what the connection takes now.
    void Send(const std::string& bytes);
    // Sends what waits as far as the connection takes it without waiting; false when the
    // connection failed (it is then closed and reported).
    bool Flush();
    // Reads what has come; false when the connection has ended.
    bool Receive();
    void Signalled();
    void Watch();
    void ConnectionLost(int code);
    // Throws away the connection, after reading what waits unread (so that closing sends
    // the end of the stream behind the bytes written, never a reset that could overtake them).
    void Discard();
    // Keeps the connection until the server has had time to hand the bytes written last to
    // its device (Timeouts::DeliverMs), or until the server ends it.
    void LetTheServerDeliver();
    // The failure of a connection that dropped (code: Winsock's, 0 for an orderly end), met
    // by `operation`.
    PortError Lost(PortOperation operation, int code) const;

    Win32EventLoop& loop_;
    NetworkPortCore core_;
    std::string outbox_;  // bytes for the connection that it has not taken yet
    bool open_ = false;
    bool closing_ = false;
    int lostCode_ = 0;                              // what the connection ended with
    std::optional<Clock::time_point> deliveredBy_;  // after a write: when the server will have passed it on
    SOCKET socket_ = INVALID_SOCKET;
    HANDLE socketEvent_;
    Win32EventLoop::WatchId watch_ = 0;
    Win32EventLoop::TimerId acknowledgeTimer_;
    PortEvents events_{PostTo(loop_), [this] { return open_ && core_.Waiting(); }, [this] { RaiseRxChar(); },
                       NotOpenFailure};
};

}  // namespace quillon
