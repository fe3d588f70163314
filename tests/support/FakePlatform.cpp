/*
 * Hands out fakes that share one virtual clock and one set of ports, and answers port listing and
 * file dialog from what the test has set.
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
    // The caller owns the port; this pointer is good only until the caller destroys it.
    LastSerialPort = port.get();
    return port;
}

std::vector<std::string> FakePlatform::EnumComPorts()
{
    if (PortListFails) throw PortError(PortOperation::List, EACCES, std::strerror(EACCES));
    return PortList;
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
