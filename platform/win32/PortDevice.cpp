#include "platform/win32/PortDevice.h"

#include <algorithm>
#include <cctype>

#include "platform/win32/UsbInstanceId.h"

namespace quillon {

namespace {

constexpr std::string_view kBluetoothEnumerator = "BTHENUM\\";
constexpr const char* kBluetoothPort = "a Bluetooth serial port";

}  // namespace

bool IsBluetoothInstanceId(std::string_view instanceId)
{
    return instanceId.size() >= kBluetoothEnumerator.size() &&
           std::equal(kBluetoothEnumerator.begin(), kBluetoothEnumerator.end(), instanceId.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

void AddDeviceFacts(const std::vector<std::string>& instanceIds, PortDescription& port)
{
    if (!instanceIds.empty() && IsBluetoothInstanceId(instanceIds.front())) {
        port.WhyLeftOut = kBluetoothPort;
        port.LeftOutAs = PortDescription::LeftOutKind::Bluetooth;
        return;
    }
    // A CDC adapter's port is an interface of the USB device, whose serial number is the
    // device's; an FTDI adapter's port sits on its own bus driver, under the USB device.
    for (const std::string& id : instanceIds) {
        const auto usb = ParseUsbInstanceId(id);
        if (!usb) continue;
        port.VendorId = usb->VendorId;
        port.ProductId = usb->ProductId;
        if (!usb->Interface) {
            port.SerialNumber = usb->SerialNumber;
            return;
        }
    }
}

}  // namespace quillon
