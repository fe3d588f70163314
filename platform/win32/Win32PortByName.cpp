/*
 * Presents two member ports as one: the name picks which to open, and the events of both are
 * raised as this port's own.
 */
#include "platform/win32/Win32PortByName.h"

#include "platform/NetworkPortName.h"

namespace quillon {

Win32PortByName::Win32PortByName(Win32EventLoop& loop) : serial_(loop), network_(loop)
{
    Follow(serial_);
    Follow(network_);
}

Win32PortByName::~Win32PortByName()
{
    // The callbacks capture this, so they go before closing could raise one into a half-destroyed
    // object.
    for (SerialPort* port : {static_cast<SerialPort*>(&serial_), static_cast<SerialPort*>(&network_)}) {
        port->OnRxChar = nullptr;
        port->OnLost = nullptr;
        port->OnNote = nullptr;
    }
    serial_.Close();
    network_.Close();
}

void Win32PortByName::Follow(SerialPort& port)
{
    port.OnRxChar = [this] { RaiseRxChar(); };
    port.OnLost = [this](const PortError& failure) { ReportLost(failure); };
    port.OnNote = [this](const std::string& note) { RaiseNote(note); };
}

void Win32PortByName::OpenDevice(const std::string& name, unsigned baudRate)
{
    SerialPort& port = IsNetworkPortText(name) ? static_cast<SerialPort&>(network_) : serial_;
    port.SetPort(name);
    port.SetBaudRate(baudRate);
    port.Open();
    // Set only after Open returns: one that throws leaves active_ as it was.
    active_ = &port;
}

}  // namespace quillon
