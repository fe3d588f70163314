/*
 * Makes Qt-backed timers and serial ports, and builds the port list from two replaceable
 * functions, one listing ports and one listing consoles. EnumComPorts prefers the names given at
 * construction; otherwise the machine's ports are ordered, marked against the consoles and passed
 * through SearchedPorts. Messages and the open dialog go to callbacks that may be empty.
 */
#include "platform/qt/QtPlatform.h"

#include <QSerialPortInfo>

#include "platform/PortByName.h"
#include "platform/PortListing.h"
#include "platform/posix/ProcFacts.h"
#include "platform/qt/QtNetworkPort.h"
#include "platform/qt/QtSerialPort.h"
#include "platform/qt/QtTimer.h"

namespace quillon {

namespace {

std::vector<PortDescription> SerialPortInfos()
{
    std::vector<PortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortDescription port;
        port.Path = info.systemLocation().toStdString();
        // Qt returns 0 for an identifier it lacks, so the field is set only when one exists.
        if (info.hasVendorIdentifier()) port.VendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.ProductId = info.productIdentifier();
        port.Manufacturer = info.manufacturer().toStdString();
        port.Product = info.description().toStdString();
        port.SerialNumber = info.serialNumber().toStdString();
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace

QtPlatform::Machine QtPlatform::ThisMachine()
{
    // Functions, not results: each MachinePorts call asks the system again.
    return {SerialPortInfos, RunningConsoles};
}

QtPlatform::QtPlatform(MessageDisplay showException, MessageDisplay showMessage, std::vector<std::string> namedPorts,
                       FileDialog openDialog, Machine machine)
    : showException_(std::move(showException)),
      showMessage_(std::move(showMessage)),
      openDialog_(std::move(openDialog)),
      namedPorts_(std::move(namedPorts)),
      machine_(std::move(machine))
{
}

std::unique_ptr<Timer> QtPlatform::NewTimer()
{
    return std::make_unique<QtTimer>();
}

std::unique_ptr<SerialPort> QtPlatform::NewSerialPort()
{
    // Both are made before a name is known; connecting waits for OpenDevice.
    return std::make_unique<PortByName>(std::make_unique<QtSerialPort>(), std::make_unique<QtNetworkPort>());
}

std::vector<PortDescription> QtPlatform::MachinePorts(const Machine& machine)
{
    std::vector<PortDescription> ports = InProbingOrder(machine.SerialPorts());
    // Without a Consoles function the ordered list goes back unmarked.
    if (ports.empty() || !machine.Consoles) return ports;
    return MarkConsoles(std::move(ports), machine.Consoles());
}

std::vector<std::string> QtPlatform::EnumComPorts()
{
    // Given names skip the ordering and console marking below.
    if (!namedPorts_.empty()) return namedPorts_;
    return SearchedPorts(MachinePorts(machine_));
}

void QtPlatform::ShowException(const std::string& message)
{
    // Calling an empty std::function would throw; QtConsoleHost passes nullptr for both displays.
    if (showException_) showException_(message);
}

void QtPlatform::ShowMessage(const std::string& message)
{
    if (showMessage_) showMessage_(message);
}

std::optional<std::string> QtPlatform::ExecuteOpenDialog(const OpenDialog& dialog)
{
    if (!openDialog_) return std::nullopt;
    return openDialog_(dialog);
}

}  // namespace quillon
