#pragma once
// The platform of a test: timers on a virtual clock, scripted serial ports, a port
// list the test sets, the message displays recorded instead of shown, and the file
// dialog answered ahead by the test.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/FakeTimer.h"
#include "tests/support/VirtualClock.h"

namespace quillon::test {

class FakePlatform : public Platform {
public:
    VirtualClock Clock;
    FakePorts Ports{Clock};

    std::vector<std::string> PortList;  // what the port listing returns, in this order
    bool PortListFails = false;         // the port listing raises instead

    std::vector<std::string> Exceptions;  // texts of the error box, in order
    std::vector<std::string> Messages;    // texts of the message box, in order

    // The file dialog's answers, taken in order: a path, or nothing for Cancel. With no
    // answer left, the dialog is cancelled.
    std::deque<std::optional<std::string>> DialogAnswers;
    std::vector<OpenDialog> DialogsShown;  // the dialog as each run of it was asked for

    FakeSerialPort* LastSerialPort = nullptr;

    std::unique_ptr<Timer> NewTimer() override;
    std::unique_ptr<SerialPort> NewSerialPort() override;
    std::vector<std::string> EnumComPorts() override;
    void ShowException(const std::string& message) override { Exceptions.push_back(message); }
    void ShowMessage(const std::string& message) override { Messages.push_back(message); }
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog& dialog) override;
};

}  // namespace quillon::test
