#pragma once
// The machine's serial ports as the platform lists them for probing: each with what the
// system knows of it, USB adapters (ttyUSB, ttyACM) before built-in UARTs, each group in
// natural order (ttyUSB2 before ttyUSB10). Plain functions over port descriptions, so the
// order is the same whichever machine runs the tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct PortDescription {
    std::string Path;  // /dev/ttyUSB0
    std::optional<std::uint16_t> VendorId;
    std::optional<std::uint16_t> ProductId;
    std::string Manufacturer;
    std::string Product;
    std::string SerialNumber;
    // Why the search of every port leaves it out ("the kernel's console"); empty when the
    // search probes it. A port named to be probed is probed whatever it says here.
    std::string WhyLeftOut;
    // What kind of port WhyLeftOut tells of: the system's own terminal (Linux), or a
    // Bluetooth serial port (Windows), which takes seconds to open and fails without its
    // paired device.
    enum class LeftOutKind { Console, Bluetooth } LeftOutAs = LeftOutKind::Console;
};

// Digits compare as numbers, everything else character by character, letter case ignored.
bool NaturalLess(std::string_view a, std::string_view b);

// A USB serial adapter: the system knows its USB ids, or its name says ttyUSB or ttyACM.
bool IsUsbAdapter(const PortDescription& port);

// USB adapters first, then the rest; each group in natural order of the path.
std::vector<PortDescription> InProbingOrder(std::vector<PortDescription> ports);

// The paths of the ports that the search of every port probes (none marked as left out),
// in the order given.
std::vector<std::string> SearchedPorts(const std::vector<PortDescription>& ports);

// A --port value that names adapters by their USB ids: usb:VID:PID or usb:VID:PID:SERIAL,
// the ids in hexadecimal (0403:6001).
struct UsbSelector {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::optional<std::string> SerialNumber;
};

// Nothing when the text does not start with "usb:"; otherwise the selector, or the reason
// it cannot be read in `error`.
std::optional<UsbSelector> ParseUsbSelector(std::string_view text, std::string& error);
bool IsUsbSelectorText(std::string_view text);

// The paths of the ports that match, in probing order.
std::vector<std::string> MatchingPorts(const UsbSelector& selector, const std::vector<PortDescription>& ports);

}  // namespace quillon
