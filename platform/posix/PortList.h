#pragma once
// The machine's serial ports as Linux's sysfs shows them: each terminal of /sys/class/tty
// with a device behind it (a UART, a USB adapter's port), never a virtual terminal, the
// console's alias or a pseudo-terminal, which have none; nor a UART slot that the serial
// driver found no chip in (its "type" is 0, PORT_UNKNOWN: ttyS1 to ttyS31 of a PC
// without those ports). A USB adapter's port takes the facts of the USB device it lies
// below: vendor and product id, manufacturer, product and serial number, as the device
// gives them. Read from files only: the port is not opened (opening raises DTR).
#include <string>
#include <vector>

#include "platform/PortListing.h"

namespace quillon {

// The ports under `sysfs` (a copy of the tree in a test), in the folder's order, each
// named /dev/NAME (the name the kernel gives its device node).
std::vector<PortDescription> SysfsSerialPorts(const std::string& sysfs = "/sys");

}  // namespace quillon
