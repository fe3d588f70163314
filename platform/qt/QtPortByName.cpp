/*
 * Holds a serial and a network port and opens the one that the form of the name selects, passing
 * on the events of both as its own.
 */
#include "platform/qt/QtPortByName.h"

#include "platform/NetworkPortName.h"

namespace quillon {

QtPortByName::QtPortByName()
{
    Follow(serial_);
    Follow(network_);
}

QtPortByName::~QtPortByName()
{
    // Unhooked before closing, so that nothing raised by Close calls back into an object being
    // destroyed.
    for (SerialPort* port : {static_cast<SerialPort*>(&serial_), static_cast<SerialPort*>(&network_)}) {
        port->OnRxChar = nullptr;
        port->OnLost = nullptr;
        port->OnNote = nullptr;
    }
    serial_.Close();
    network_.Close();
}

void QtPortByName::Follow(SerialPort& port)
{
    port.OnRxChar = [this] { RaiseRxChar(); };
    port.OnLost = [this](const PortError& failure) { ReportLost(failure); };
    port.OnNote = [this](const std::string& note) { RaiseNote(note); };
}

void QtPortByName::OpenDevice(const std::string& name, unsigned baudRate)
{
    SerialPort& port = IsNetworkPortText(name) ? static_cast<SerialPort&>(network_) : serial_;
    port.SetPort(name);
    port.SetBaudRate(baudRate);
    port.Open();
    // Reached only when Open did not throw; otherwise active_ keeps its earlier value.
    active_ = &port;
}

}  // namespace quillon
