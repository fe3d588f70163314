#pragma once
// A serial port on another machine, served over TCP (by ser2net, say), with the meaning
// the logic relies on for a local port: tcp://HOST:PORT carries the line's bytes raw and
// leaves the line settings to the server; rfc2217://HOST:PORT speaks telnet with the
// serial-port control option and asks the server for the rate, 8 data bits, no parity,
// one stop bit, no flow control and DTR and RTS off. Opening connects (or fails at once
// for a refused connection, after the connect time-out for a silent host); writes are
// synchronous with the serial port's time-out; receive events come from the event loop
// only; a connection that drops is closed at once and reported as a lost port. Closing
// right after a write keeps the connection a moment first: a server (ser2net) drops the
// bytes it has not yet handed to its device when the connection ends, the finish command
// written just before the close among them. What is not the socket's (the name, the
// codec, the received bytes, the settings asked for, the texts) is NetworkPortCore's.
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/NetworkPortCore.h"
#include "platform/PortEvents.h"
#include "platform/SerialPort.h"
#include "platform/qt/QtPortEvents.h"

namespace quillon {

class QtNetworkPort : public SerialPort {
public:
    using Timeouts = NetworkPortTimeouts;
    QtNetworkPort();
    explicit QtNetworkPort(Timeouts timeouts);
    ~QtNetworkPort() override;
    QtNetworkPort(const QtNetworkPort&) = delete;
    QtNetworkPort& operator=(const QtNetworkPort&) = delete;

    std::size_t Write(const void* data, std::size_t count) override;
    std::size_t InputCount() override;
    std::size_t Read(void* buffer, std::size_t count) override;

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    void Connect();
    void OfferComPortControl();
    void AwaitAcknowledgements();
    void Send(const std::string& bytes);
    void Receive();
    void ConnectionLost();
    // Throws away the socket, after reading what waits unread (so that closing sends the
    // end of the stream behind the bytes written, never a reset that could overtake them).
    void Discard();
    // Keeps the connection until the server has had time to hand the bytes written last to
    // its device (Timeouts::DeliverMs), or until the server ends it.
    void LetTheServerDeliver();
    // The failure of a connection that dropped, met by `operation`.
    PortError Lost(PortOperation operation) const;

    NetworkPortCore core_;
    bool open_ = false;
    bool closing_ = false;
    std::optional<QDeadlineTimer> deliveredBy_;  // after a write: when the server will have passed it on
    QTimer acknowledgeTimer_;
    // The port's events; it names socket_ but uses it only once the port exists.
    PortEvents events_{PostTo(socket_), [this] { return open_ && core_.Waiting(); }, [this] { RaiseRxChar(); },
                       NotOpenFailure};
    QTcpSocket socket_;  // last: destroyed first, while the members its signals use still exist
};

}  // namespace quillon
