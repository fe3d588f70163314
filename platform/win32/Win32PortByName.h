#pragma once
// The serial port the Win32 platform hands to the logic: at each opening it takes the kind
// its name asks for, a network port for tcp://HOST:PORT and rfc2217://HOST:PORT, the
// machine's serial port for any other name. The logic names and opens it as one port.
#include <memory>

#include "platform/SerialPort.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32NetworkPort.h"
#include "platform/win32/Win32SerialPort.h"

namespace quillon {

class Win32PortByName : public SerialPort {
public:
    explicit Win32PortByName(Win32EventLoop& loop);
    ~Win32PortByName() override;
    Win32PortByName(const Win32PortByName&) = delete;
    Win32PortByName& operator=(const Win32PortByName&) = delete;

    std::size_t Write(const void* data, std::size_t count) override { return active_->Write(data, count); }
    std::size_t InputCount() override { return active_->InputCount(); }
    std::size_t Read(void* buffer, std::size_t count) override { return active_->Read(buffer, count); }

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override { active_->Close(); }
    void ApplyBaudRate(unsigned baudRate) override { active_->SetBaudRate(baudRate); }

private:
    void Follow(SerialPort& port);

    Win32SerialPort serial_;
    Win32NetworkPort network_;
    SerialPort* active_ = &serial_;  // the kind opened last; a closed one refuses reads and writes
};

}  // namespace quillon
