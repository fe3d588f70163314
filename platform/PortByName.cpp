/*
 * Fronts a serial and a network port, raising their events as its own. Each opening picks one by
 * name, and later calls reach it through active_.
 */
#include "platform/PortByName.h"

#include "platform/NetworkPortName.h"

namespace quillon {

PortByName::PortByName(std::unique_ptr<SerialPort> serial, std::unique_ptr<SerialPort> network)
    : serial_(std::move(serial)), network_(std::move(network)), active_(serial_.get())
{
    Follow(*serial_);
    Follow(*network_);
}

PortByName::~PortByName()
{
    // Handlers are removed first, so that closing cannot call back into an object being destroyed.
    for (SerialPort* port : {serial_.get(), network_.get()}) {
        port->OnRxChar = nullptr;
        port->OnLost = nullptr;
        port->OnNote = nullptr;
    }
    serial_->Close();
    network_->Close();
}

void PortByName::Follow(SerialPort& port)
{
    port.OnRxChar = [this] { RaiseRxChar(); };
    port.OnLost = [this](const PortError& failure) { ReportLost(failure); };
    port.OnNote = [this](const std::string& note) { RaiseNote(note); };
}

void PortByName::OpenDevice(const std::string& name, unsigned baudRate)
{
    SerialPort& port = IsNetworkPortText(name) ? *network_ : *serial_;
    port.SetPort(name);
    port.SetBaudRate(baudRate);
    port.Open();
    // Switched only once Open has returned; if it throws, the previous port stays active.
    active_ = &port;
}

}  // namespace quillon
