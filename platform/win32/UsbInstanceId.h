#pragma once
// What a Windows device instance id says of a USB device: USB\VID_0403&PID_6001\A12345 is
// the device with vendor id 0403, product id 6001 and serial number A12345. An id whose
// last part holds "&" was made up by Windows for a device without a serial number; one
// with MI_nn names an interface of a composite device (a USB CDC adapter), whose serial
// number is its parent's. Plain code over text, so any id can be tried.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct UsbInstance {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string SerialNumber;  // empty when the device has none, or for an interface
    bool Interface = false;    // MI_nn: the parent is the device itself
};

// Nothing for an id that is no USB device's (FTDIBUS\..., ACPI\PNP0501\1).
std::optional<UsbInstance> ParseUsbInstanceId(std::string_view instanceId);

}  // namespace quillon
