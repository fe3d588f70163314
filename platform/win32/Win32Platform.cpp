/*
 * Makes timers and ports that all run on one event loop, and passes messages, file dialogs and the
 * machine's port list through callables given at construction. The loop is held by reference, here
 * and in what is made, so it must outlive them all.
 */
#include "platform/win32/Win32Platform.h"

#include "platform/PortByName.h"
#include "platform/win32/PortList.h"
#include "platform/win32/Win32NetworkPort.h"
#include "platform/win32/Win32SerialPort.h"
#include "platform/win32/Win32Timer.h"

namespace quillon {

Win32Platform::Win32Platform(Win32EventLoop& loop, MessageDisplay showException, MessageDisplay showMessage,
                             std::vector<std::string> namedPorts, FileDialog openDialog, MachineList machine)
    : loop_(loop),
      showException_(std::move(showException)),
      showMessage_(std::move(showMessage)),
      openDialog_(std::move(openDialog)),
      namedPorts_(std::move(namedPorts)),
      machine_(std::move(machine))
{
}

std::unique_ptr<Timer> Win32Platform::NewTimer()
{
    return std::make_unique<Win32Timer>(loop_);
}

std::unique_ptr<SerialPort> Win32Platform::NewSerialPort()
{
    // Both kinds are built before a name is known; the serial one creates its two events at once
    // and throws std::system_error if that fails.
    return std::make_unique<PortByName>(std::make_unique<Win32SerialPort>(loop_),
                                        std::make_unique<Win32NetworkPort>(loop_));
}

std::vector<PortDescription> Win32Platform::MachinePorts()
{
    return MachineSerialPorts();
}

std::vector<std::string> Win32Platform::EnumComPorts()
{
    if (!namedPorts_.empty()) return namedPorts_;
    // Asked afresh at each call, with nothing cached; machine_ must hold a function, as an empty
    // one throws std::bad_function_call.
    return SearchedPorts(machine_());
}

void Win32Platform::ShowException(const std::string& message)
{
    // Without a display the message is dropped silently.
    if (showException_) showException_(message);
}

void Win32Platform::ShowMessage(const std::string& message)
{
    if (showMessage_) showMessage_(message);
}

std::optional<std::string> Win32Platform::ExecuteOpenDialog(const OpenDialog& dialog)
{
    if (!openDialog_) return std::nullopt;
    return openDialog_(dialog);
}

}  // namespace quillon
