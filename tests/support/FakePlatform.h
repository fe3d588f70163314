#pragma once
// The platform of a test: timers on a virtual clock, scripted serial ports, a port
// list the test sets, the message displays recorded as they are asked for and shown as a
// window shows them (from the event loop, one at a time, each held open for a while of
// virtual time as its modal loop runs the clock on), and the file dialog answered ahead by
// the test.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/BoxQueue.h"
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

    std::vector<std::string> Exceptions;  // texts of the error box, in order asked for
    std::vector<std::string> Messages;    // texts of the message box, in order asked for

    // The boxes as they were shown: when each opened and was answered. Each stays open for
    // BoxOpenMs of virtual time, meanwhile the clock goes on.
    struct ShownBox {
        BoxKind Kind;
        std::string Text;
        VirtualClock::Ms Opened;
        VirtualClock::Ms Answered;
    };
    std::vector<ShownBox> Boxes;
    VirtualClock::Ms BoxOpenMs = 0;

    // The file dialog's answers, taken in order: a path, or nothing for Cancel. With no
    // answer left, the dialog is cancelled.
    std::deque<std::optional<std::string>> DialogAnswers;
    std::vector<OpenDialog> DialogsShown;  // the dialog as each run of it was asked for

    FakeSerialPort* LastSerialPort = nullptr;

    std::unique_ptr<Timer> NewTimer() override;
    std::unique_ptr<SerialPort> NewSerialPort() override;
    std::vector<std::string> EnumComPorts() override;
    void ShowException(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog& dialog) override;

private:
    void ShowBox(BoxKind kind, const std::string& text);

    BoxQueue boxes_{[this](std::function<void()> task) { Clock.ScheduleIn(0, std::move(task)); },
                    [this](BoxKind kind, const std::string& text) { ShowBox(kind, text); }};
};

}  // namespace quillon::test
