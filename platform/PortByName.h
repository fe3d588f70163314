#pragma once
// The serial port a platform hands to the logic: at each opening it takes the kind its
// name asks for, the network port for tcp://HOST:PORT and rfc2217://HOST:PORT, the
// machine's serial port for any other name. The logic names and opens it as one port; the
// platform makes it with its own two ports.
#include <memory>

#include "platform/SerialPort.h"

namespace quillon {

class PortByName : public SerialPort {
public:
    PortByName(std::unique_ptr<SerialPort> serial, std::unique_ptr<SerialPort> network);
    ~PortByName() override;
    PortByName(const PortByName&) = delete;
    PortByName& operator=(const PortByName&) = delete;

    std::size_t Write(const void* data, std::size_t count) override { return active_->Write(data, count); }
    std::size_t InputCount() override { return active_->InputCount(); }
    std::size_t Read(void* buffer, std::size_t count) override { return active_->Read(buffer, count); }

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override { active_->Close(); }
    void ApplyBaudRate(unsigned baudRate) override { active_->SetBaudRate(baudRate); }

private:
    void Follow(SerialPort& port);

    std::unique_ptr<SerialPort> serial_;
    std::unique_ptr<SerialPort> network_;
    SerialPort* active_;  // the kind opened last; a closed one refuses reads and writes
};

}  // namespace quillon
