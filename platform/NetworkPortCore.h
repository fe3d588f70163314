#pragma once
// What a network port (tcp://HOST:PORT, rfc2217://HOST:PORT) is apart from its socket,
// shared by the platforms' ports (platform/posix/PosixNetworkPort, platform/win32/Win32NetworkPort):
// the name and the address, the telnet codec, the received line bytes not read yet, the
// line settings asked for and not acknowledged yet, and every text the port says. The
// platform's port connects, waits on its socket and closes it; it hands this core what
// the connection received, and the core hands back, through OnSend, what to send (the
// offer of the serial-port control option, the settings asked for, the refusals owed to
// the server) and, through OnNote, what to tell that is no failure. Plain code over
// bytes: the tests feed it any stream without a socket.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NetworkPortName.h"
#include "platform/PortError.h"
#include "platform/TelnetCodec.h"

namespace quillon {

struct NetworkPortTimeouts {
    unsigned WriteConstantMs = 1000;  // a write may take this plus WritePerByteMs per byte
    unsigned WritePerByteMs = 100;
    unsigned ConnectMs = 5000;      // connecting, and then the server's answer to the option
    unsigned AcknowledgeMs = 1000;  // how long the line settings' acknowledgements are awaited
    unsigned DeliverMs = 500;       // after the last write (and its time on the line), before a close
};

// The system's error numbers a network port's failures carry: errno's on Linux, Winsock's
// on Windows.
struct NetworkErrorCodes {
    int InvalidName;   // EINVAL: the name is no network port
    int Refused;       // ECONNREFUSED: nobody serves the address
    int TimedOut;      // ETIMEDOUT: no answer in time
    int Reset;         // ECONNRESET: the server ended the connection
    int NotSupported;  // EPROTONOSUPPORT: the server refused the serial-port control option
};

// "0.3 s", "5 s": a time-out as the port's messages give it.
std::string SecondsText(unsigned milliseconds);

// How long a server needs to pass `count` bytes written at `baudRate` on to its device
// before the connection may end: their time on the line (ten bits a byte) and then
// `deliverMs` of the server's own.
std::uint64_t DeliveryMs(std::size_t count, unsigned baudRate, unsigned deliverMs);

class NetworkPortCore {
public:
    NetworkPortCore(NetworkPortTimeouts timeouts, NetworkErrorCodes codes);

    // Bytes for the connection, in order.
    std::function<void(const std::string&)> OnSend;
    // What the port has to tell that is no failure (a setting the server did not apply or
    // did not acknowledge).
    std::function<void(const std::string&)> OnNote;

    const NetworkPortTimeouts& Timeouts() const { return timeouts_; }
    const NetworkErrorCodes& Codes() const { return codes_; }

    // Reads the name for an opening and starts afresh (no bytes waiting, nothing awaited).
    // Throws PortError (Open, InvalidName) with the reason when the name cannot be read.
    void Start(const std::string& name);
    const NetworkPortName& Name() const { return name_; }
    const std::string& Address() const { return address_; }  // HOST:PORT, for messages
    bool Rfc2217() const { return name_.Kind == NetworkPortKind::Rfc2217; }

    // The failures of connecting: "cannot connect to HOST:PORT: why".
    PortError CannotConnect(int code, const std::string& why) const;
    PortError ConnectionRefused() const;
    PortError ConnectTimedOut() const;  // no answer within Timeouts().ConnectMs

    // Offers the serial-port control option; the server's answer comes before anything
    // else is sent (without the option the line settings would be taken for line bytes).
    void OfferComPortControl();
    bool ComPortAnswered() const { return codec_.ComPortAnswer() != TelnetCodec::Answer::None; }
    // Why the opening fails when the wait for the answer has ended without its acceptance
    // (refused; `closed`: the connection ended; or no answer in time); nothing when the
    // server accepted.
    std::optional<PortError> ComPortFailure(bool closed) const;
    // Asks for the rate, 8 data bits, no parity, one stop bit, no flow control, DTR and RTS
    // off. They are not waited for: they go ahead of the line's bytes on the same stream
    // and the server applies them in that order; the platform's port starts its timer for
    // the acknowledgements (Timeouts().AcknowledgeMs) and calls ReportMissingAcknowledgements.
    void RequestLineSettings(unsigned baudRate);
    // Asks for another rate on an open port; false over a raw connection, where the rate
    // is the server's.
    bool RequestRate(unsigned baudRate);
    // The settings still unacknowledged are told in one note and awaited no longer.
    void ReportMissingAcknowledgements();

    // What the connection received, cut anywhere: the line's bytes go to the inbox (capped:
    // bytes that nobody reads are dropped beyond kLongestInbox, as on an overrun line), the
    // refusals owed to the server to OnSend, the acknowledgements checked against the
    // settings asked for. True when the inbox grew.
    bool Take(std::string_view bytes);
    // The line's bytes as they go over the connection (over telnet every 0xFF doubled).
    std::string Wire(std::string_view bytes) const;

    bool Waiting() const { return !inbox_.empty(); }
    std::size_t InputCount() const { return inbox_.size(); }
    // Copies up to count waiting bytes out of the inbox.
    std::size_t Read(void* buffer, std::size_t count);
    // The port closed: received bytes and the settings awaited are dropped.
    void Clear();

    // The failure of a connection that dropped, met by `operation`: without `why`, the
    // server ended it (Codes().Reset); with it, it failed with `code` for that reason.
    PortError Lost(PortOperation operation, int code, const std::optional<std::string>& why) const;

    static constexpr std::size_t kLongestInbox = 1 << 20;

private:
    void Request(ComPortSetting setting, std::uint32_t value);
    void Send(const std::string& bytes);
    void Note(const std::string& text);
    void CheckAcknowledgements(const TelnetCodec::Acknowledgements& acknowledged);

    NetworkPortTimeouts timeouts_;
    NetworkErrorCodes codes_;
    NetworkPortName name_;
    std::string address_;
    TelnetCodec codec_;
    std::string inbox_;  // received line bytes not read yet
    // The settings asked for and not acknowledged yet, with the value asked for.
    std::array<std::optional<std::uint32_t>, kComPortSettings> awaited_{};
};

}  // namespace quillon
