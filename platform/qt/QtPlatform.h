#pragma once
// The platform on Qt: QTimer timers, QSerialPort ports, the machine's serial ports as
// QSerialPortInfo lists them (or the ports named on the command line), and the two
// message displays, which the front end supplies (a console prints, a window shows a box).
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace quillon {

class QtPlatform : public Platform {
public:
    using MessageDisplay = std::function<void(const std::string&)>;

    // namedPorts: when not empty, the port list is exactly these names in this order.
    QtPlatform(MessageDisplay showException, MessageDisplay showMessage, std::vector<std::string> namedPorts = {});

    std::unique_ptr<Timer> NewTimer() override;
    std::unique_ptr<SerialPort> NewSerialPort() override;
    // Full device paths (/dev/ttyUSB0), sorted letter case ignored, character by character.
    std::vector<std::string> EnumComPorts() override;
    void ShowException(const std::string& message) override;
    void ShowMessage(const std::string& message) override;

protected:
    // The machine's serial ports as QSerialPortInfo lists them: full device paths, unsorted.
    virtual std::vector<std::string> ListedPorts() const;

private:
    MessageDisplay showException_;
    MessageDisplay showMessage_;
    std::vector<std::string> namedPorts_;
};

}  // namespace quillon
