#include "flash/ConsolePlatform.h"

namespace quillon {

std::unique_ptr<SerialPort> ConsolePlatform::NewSerialPort()
{
    auto tap = std::make_unique<LineTap>(machine_.NewSerialPort());
    tap_ = tap.get();
    return tap;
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
