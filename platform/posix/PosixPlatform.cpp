/*
 * Hands out timers and ports that run on one shared reactor, held by reference, so the reactor
 * must outlive the platform. A port search takes the named ports if there are some, or else asks
 * the machine's functions, then orders, marks and filters the result. Messages and dialogs pass
 * straight to the callbacks given at construction.
 */
#include "platform/posix/PosixPlatform.h"

#include "platform/PortByName.h"
#include "platform/posix/PortList.h"
#include "platform/posix/PosixNetworkPort.h"
#include "platform/posix/PosixSerialPort.h"
#include "platform/posix/ProcFacts.h"

namespace quillon {

PosixPlatform::Machine PosixPlatform::ThisMachine()
{
    return {[] { return SysfsSerialPorts(); }, RunningConsoles};
}

PosixPlatform::PosixPlatform(Reactor& reactor, MessageDisplay showException, MessageDisplay showMessage,
                             std::vector<std::string> namedPorts, FileDialog openDialog, Machine machine)
    : reactor_(reactor),
      showException_(std::move(showException)),
      showMessage_(std::move(showMessage)),
      openDialog_(std::move(openDialog)),
      namedPorts_(std::move(namedPorts)),
      machine_(std::move(machine))
{
}

std::unique_ptr<Timer> PosixPlatform::NewTimer()
{
    return reactor_.NewTimer();
}

std::unique_ptr<SerialPort> PosixPlatform::NewSerialPort()
{
    // Both kinds are built up front, as the name comes only with the opening; constructing them
    // opens no device or connection.
    return std::make_unique<PortByName>(std::make_unique<PosixSerialPort>(reactor_),
                                        std::make_unique<PosixNetworkPort>(reactor_));
}

std::vector<PortDescription> PosixPlatform::MachinePorts(const Machine& machine)
{
    std::vector<PortDescription> ports = InProbingOrder(machine.SerialPorts());
    // SerialPorts must be set, while an empty Consoles just leaves the ports unmarked.
    if (ports.empty() || !machine.Consoles) return ports;
    return MarkConsoles(std::move(ports), machine.Consoles());
}

std::vector<std::string> PosixPlatform::EnumComPorts()
{
    // Returned before the machine is asked, so sysfs is not read.
    if (!namedPorts_.empty()) return namedPorts_;
    return SearchedPorts(MachinePorts(machine_));
}

void PosixPlatform::ShowException(const std::string& message)
{
    // An empty std::function would throw when called; without a display the message is dropped.
    if (showException_) showException_(message);
}

void PosixPlatform::ShowMessage(const std::string& message)
{
    if (showMessage_) showMessage_(message);
}

std::optional<std::string> PosixPlatform::ExecuteOpenDialog(const OpenDialog& dialog)
{
    if (!openDialog_) return std::nullopt;
    return openDialog_(dialog);
}

}  // namespace quillon
