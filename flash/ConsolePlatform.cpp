#include "flash/ConsolePlatform.h"

namespace quillon {

std::unique_ptr<SerialPort> ConsolePlatform::NewSerialPort()
{
    auto tap = std::make_unique<LineTap>(machine_.NewSerialPort());
    tap_ = tap.get();
    return tap;
}

std::vector<std::string> ConsolePlatform::EnumComPorts()
{
    if (!only_.empty()) return only_;
    std::vector<std::string> ports = machine_.EnumComPorts();
    leftOut_.clear();
    if (!leaveOut_) return ports;
    std::erase_if(ports, [this](const std::string& port) {
        std::string why = leaveOut_(port);
        if (why.empty()) return false;
        leftOut_.push_back({port, std::move(why)});
        return true;
    });
    return ports;
}

void ConsolePlatform::ShowException(const std::string& message)
{
    machine_.ShowException(message);
    if (ExceptionShown) ExceptionShown(message);
}

void ConsolePlatform::ShowMessage(const std::string& message)
{
    machine_.ShowMessage(message);
    if (MessageShown) MessageShown(message);
}

}  // namespace quillon
