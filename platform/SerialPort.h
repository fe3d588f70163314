#pragma once
// The serial port as the upgrade logic relies on it. The common rules (opening an open
// port does nothing, a new name on an open port moves to that port, closing a closed
// port does nothing) live here once; a concrete port supplies the device operations.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/PortError.h"

namespace quillon {

class SerialPort {
public:
    static constexpr unsigned kDefaultBaudRate = 115200;

    virtual ~SerialPort() = default;

    // Opens the named port for exclusive use with the line settings (8N1, no flow
    // control, DTR and RTS held off where possible). Does nothing when open.
    // Throws PortError("Unable to open com port", ...) and stays closed on failure.
    void Open();
    // Discards received bytes not yet read, stops receive events, closes. Bytes that a
    // finished Write handed to the driver still go out. Nothing when closed.
    void Close();
    bool Connected() const { return connected_; }
    // Changes at every successful Open and every Close, including a port lost under the
    // tool: bytes received under one session number all came from one opening of one port.
    std::uint64_t Session() const { return session_; }

    // Same name: nothing. Another name: stored; an open port is closed and the new one opened.
    void SetPort(const std::string& name);
    const std::string& Port() const { return port_; }

    // Applied at once to an open port, otherwise at the next Open. Same rate: nothing.
    void SetBaudRate(unsigned rate);
    unsigned BaudRate() const { return baudRate_; }

    // Synchronous: returns when the driver has taken the bytes or the write time-out
    // (1000 ms + 100 ms per byte) has passed; a time-out returns short without error.
    // Throws PortError("WriteFile function failed", ...) when the port is not open or fails.
    virtual std::size_t Write(const void* data, std::size_t count) = 0;
    // Number of received bytes waiting. Throws PortError("ClearCommError function failed", ...).
    virtual std::size_t InputCount() = 0;
    // Copies up to count waiting bytes; never waits. Throws PortError("ReadFile function failed", ...).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;

    // The receive event: raised when new bytes have arrived, always between handlers.
    std::function<void()> OnRxChar;
    // Raised, between handlers, when the port failed under the tool (the device went
    // away, a read error): the port is already closed; the failure tells the user why.
    std::function<void(const PortError&)> OnLost;
    // Raised, between handlers, with what the port has to say that is no failure (a line
    // setting the other end of a network port did not acknowledge): for a verbose report.
    std::function<void(const std::string&)> OnNote;

protected:
    virtual void OpenDevice(const std::string& name, unsigned baudRate) = 0;  // throws PortError
    virtual void CloseDevice() = 0;
    virtual void ApplyBaudRate(unsigned baudRate) = 0;  // only called while open

    // A concrete port whose device went away: it has closed the device itself; the
    // port counts as closed and the user is told why.
    void ReportLost(const PortError& failure)
    {
        connected_ = false;
        ++session_;
        if (OnLost) OnLost(failure);
    }
    void RaiseRxChar()
    {
        if (OnRxChar) OnRxChar();
    }
    void RaiseNote(const std::string& note)
    {
        if (OnNote) OnNote(note);
    }

private:
    std::string port_ = "COM1";
    unsigned baudRate_ = kDefaultBaudRate;
    bool connected_ = false;
    std::uint64_t session_ = 0;
};

}  // namespace quillon
