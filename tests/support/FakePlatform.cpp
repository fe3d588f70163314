/*
 * Gives the code under test timers and ports on one virtual clock and records what it asks to
 * display. A message is noted at once, then goes through boxes_, whose tasks run as clock events
 * and lead to ShowBox. So Boxes fills only while a test advances the clock.
 */
#include "tests/support/FakePlatform.h"

#include <cerrno>
#include <cstring>

#include "platform/PortError.h"

namespace quillon::test {

std::unique_ptr<Timer> FakePlatform::NewTimer()
{
    return std::make_unique<FakeTimer>(Clock);
}

std::unique_ptr<SerialPort> FakePlatform::NewSerialPort()
{
    auto port = std::make_unique<FakeSerialPort>(Ports);
    // The caller owns the port, so this pointer is valid only while the caller keeps it.
    LastSerialPort = port.get();
    return port;
}

std::vector<std::string> FakePlatform::EnumComPorts()
{
    if (PortListFails) throw PortError(PortOperation::List, EACCES, std::strerror(EACCES));
    return PortList;
}

void FakePlatform::ShowException(const std::string& message)
{
    Exceptions.push_back(message);
    boxes_.Add(BoxKind::Error, message);
}

void FakePlatform::ShowMessage(const std::string& message)
{
    Messages.push_back(message);
    boxes_.Add(BoxKind::Message, message);
}

void FakePlatform::ShowBox(BoxKind kind, const std::string& text)
{
    const VirtualClock::Ms opened = Clock.Now();
    // The box's modal loop: the clock goes on, the timers fire, the port's bytes arrive.
    Clock.AdvanceBy(BoxOpenMs);
    // Added after the wait, so a box still open is not yet listed.
    Boxes.push_back({kind, text, opened, Clock.Now()});
}

std::optional<std::string> FakePlatform::ExecuteOpenDialog(const OpenDialog& dialog)
{
    DialogsShown.push_back(dialog);
    if (DialogAnswers.empty()) return std::nullopt;
    auto answer = DialogAnswers.front();
    DialogAnswers.pop_front();
    return answer;
}

}  // namespace quillon::test
