#include "platform/qt/QtPlatform.h"

#include <QSerialPortInfo>

#include "platform/PortNameOrder.h"
#include "platform/qt/QtSerialPort.h"
#include "platform/qt/QtTimer.h"

namespace quillon {

QtPlatform::QtPlatform(MessageDisplay showException, MessageDisplay showMessage, std::vector<std::string> namedPorts)
    : showException_(std::move(showException)), showMessage_(std::move(showMessage)), namedPorts_(std::move(namedPorts))
{
}

std::unique_ptr<Timer> QtPlatform::NewTimer()
{
    return std::make_unique<QtTimer>();
}

std::unique_ptr<SerialPort> QtPlatform::NewSerialPort()
{
    return std::make_unique<QtSerialPort>();
}

std::vector<std::string> QtPlatform::EnumComPorts()
{
    if (!namedPorts_.empty()) return namedPorts_;
    std::vector<std::string> names = ListedPorts();
    SortPortNames(names);
    return names;
}

std::vector<std::string> QtPlatform::ListedPorts() const
{
    std::vector<std::string> names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names.push_back(port.systemLocation().toStdString());
    return names;
}

void QtPlatform::ShowException(const std::string& message)
{
    if (showException_) showException_(message);
}

void QtPlatform::ShowMessage(const std::string& message)
{
    if (showMessage_) showMessage_(message);
}

}  // namespace quillon
