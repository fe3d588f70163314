#include "tests/support/FakePlatform.h"

#include <cerrno>
#include <cstring>

#include "platform/PortError.h"
#include "platform/PortNameOrder.h"

namespace quillon::test {

std::unique_ptr<Timer> FakePlatform::NewTimer()
{
    return std::make_unique<FakeTimer>(Clock);
}

std::unique_ptr<SerialPort> FakePlatform::NewSerialPort()
{
    auto port = std::make_unique<FakeSerialPort>(Ports);
    LastSerialPort = port.get();
    return port;
}

std::vector<std::string> FakePlatform::EnumComPorts()
{
    if (PortListFails) throw PortError(port_error_text::kPortList, EACCES, std::strerror(EACCES));
    auto names = PortList;
    SortPortNames(names);
    return names;
}

}  // namespace quillon::test
