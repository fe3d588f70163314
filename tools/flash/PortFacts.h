#pragma once
// What a user needs to know about a serial port, worked out from facts gathered about
// the machine (SystemProbe gathers them): its stable name, whether this user may open
// it, and, when a port cannot be opened or none is found, what to do about it.
#include <string>
#include <vector>

namespace quillon {

// A link in /dev/serial/by-id and the device path it leads to.
struct ByIdLink {
    std::string Link;    // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
    std::string Device;  // /dev/ttyUSB0
};

// The stable name of a device, or empty when no link leads to it.
std::string ByIdNameOf(const std::string& device, const std::vector<ByIdLink>& links);

}  // namespace quillon
