/*
 * Passes calls on to the wrapped machine and adds to them: a tap around a new serial port, a fixed
 * or filtered port list, and an optional callback after a message.
 */
#include "flash/ConsolePlatform.h"

#include <algorithm>

namespace quillon {

std::unique_ptr<SerialPort> ConsolePlatform::NewSerialPort()
{
    auto tap = std::make_unique<LineTap>(machine_.NewSerialPort());
    // The caller owns the tap; the plain pointer kept here is good only while that port lives, and
    // the next call replaces it.
    tap_ = tap.get();
    return tap;
}

std::vector<std::string> ConsolePlatform::EnumComPorts()
{
    // A fixed list goes back unchecked, and the left-out ports are not asked for.
    if (!only_.empty()) return only_;
    std::vector<std::string> ports = machine_.EnumComPorts();
    leftOut_ = leftOutList_ ? leftOutList_() : std::vector<LeftOutPort>{};
    // The machine's list leaves them out already; one that came back meanwhile stays out.
    std::erase_if(ports, [this](const std::string& port) {
        return std::any_of(leftOut_.begin(), leftOut_.end(), [&](const LeftOutPort& out) { return out.Port == port; });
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
