#pragma once
// The platform on Qt: QTimer timers, QSerialPort ports, the machine's serial ports as
// QSerialPortInfo lists them, USB adapters first (or the ports named on the command line), and the two
// message displays, which the front end supplies (a console prints, a window shows a box).
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PortListing.h"

namespace quillon {

class QtPlatform : public Platform {
public:
    using MessageDisplay = std::function<void(const std::string&)>;

    // namedPorts: when not empty, the port list is exactly these names in this order.
    QtPlatform(MessageDisplay showException, MessageDisplay showMessage, std::vector<std::string> namedPorts = {});

    std::unique_ptr<Timer> NewTimer() override;
    std::unique_ptr<SerialPort> NewSerialPort() override;
    // Full device paths (/dev/ttyUSB0) in probing order: USB adapters first, each group in
    // natural order (ttyUSB2 before ttyUSB10), so the likeliest ports are probed first.
    std::vector<std::string> EnumComPorts() override;
    // The machine's serial ports with what the system knows of them, in probing order.
    static std::vector<PortDescription> MachinePorts();
    void ShowException(const std::string& message) override;
    void ShowMessage(const std::string& message) override;

private:
    MessageDisplay showException_;
    MessageDisplay showMessage_;
    std::vector<std::string> namedPorts_;
};

}  // namespace quillon
