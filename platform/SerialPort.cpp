/*
 * Keeps the connected flag and session number in step with the device calls; a throwing OpenDevice
 * leaves both untouched.
 */
#include "platform/SerialPort.h"

namespace quillon {

void SerialPort::Open()
{
    if (connected_) return;
    OpenDevice(port_, baudRate_);
    connected_ = true;
    ++session_;
}

void SerialPort::Close()
{
    if (!connected_) return;
    connected_ = false;
    ++session_;
    CloseDevice();
}

void SerialPort::SetPort(const std::string& name)
{
    if (name == port_) return;
    port_ = name;
    if (!connected_) return;
    // If Open then throws, the port stays closed with the new name stored.
    Close();
    Open();
}

void SerialPort::SetBaudRate(unsigned rate)
{
    if (rate == baudRate_) return;
    baudRate_ = rate;
    if (connected_) ApplyBaudRate(rate);
}

}  // namespace quillon
