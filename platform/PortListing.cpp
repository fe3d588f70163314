/*
 * Sorts and filters port descriptions, and reads the selector that picks among them by USB ids.
 * InProbingOrder puts the ports into two groups with IsUsbAdapter and orders each with
 * NaturalLess; MatchingPorts runs on that order, while SearchedPorts keeps the order it is given.
 * No state is held between calls.
 */
#include "platform/PortListing.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillon {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The name after the last slash.
std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Takes one to four hexadecimal digits, which always fit 16 bits. Parsing must use up the whole
// text: "12g4" stops at the g and "0x12" at the x, so both give nothing.
std::optional<std::uint16_t> HexId(std::string_view text)
{
    if (text.empty() || text.size() > 4) return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Whole runs of digits compare as numbers: without leading zeros, the longer is larger.
            const std::size_t aEnd = std::find_if_not(a.begin() + i, a.end(), IsDigit) - a.begin();
            const std::size_t bEnd = std::find_if_not(b.begin() + j, b.end(), IsDigit) - b.begin();
            std::string_view aRun = a.substr(i, aEnd - i);
            std::string_view bRun = b.substr(j, bEnd - j);
            while (aRun.size() > 1 && aRun.front() == '0') aRun.remove_prefix(1);
            while (bRun.size() > 1 && bRun.front() == '0') bRun.remove_prefix(1);
            // The digits are never converted, so a run of any length compares without overflow.
            // For ttyUSB2 and ttyUSB10 the runs are "2" and "10", and the shorter comes first.
            if (aRun.size() != bRun.size()) return aRun.size() < bRun.size();
            if (aRun != bRun) return aRun < bRun;
            // The two positions move separately because leading zeros can make equal numbers
            // differ in length, as in "01" and "1".
            i = aEnd;
            j = bEnd;
            continue;
        }
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[j]));
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // At least one name is used up here; the one with less left comes first, so ttyS precedes
    // ttyS0.
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;  // equal but for case or leading zeros: any fixed order
}

bool IsUsbAdapter(const PortDescription& port)
{
    const std::string_view name = BaseName(port.Path);
    return port.VendorId.has_value() || name.starts_with("ttyUSB") || name.starts_with("ttyACM");
}

std::vector<std::string> SearchedPorts(const std::vector<PortDescription>& ports)
{
    std::vector<std::string> paths;
    for (const PortDescription& port : ports)
        if (port.WhyLeftOut.empty()) paths.push_back(port.Path);
    return paths;
}

std::vector<PortDescription> InProbingOrder(std::vector<PortDescription> ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const PortDescription& a, const PortDescription& b) {
        const bool usbA = IsUsbAdapter(a);
        const bool usbB = IsUsbAdapter(b);
        // In different groups, the adapter comes first whatever the names say.
        if (usbA != usbB) return usbA;
        return NaturalLess(a.Path, b.Path);
    });
    return ports;
}

bool IsUsbSelectorText(std::string_view text)
{
    return text.starts_with("usb:");
}

std::optional<UsbSelector> ParseUsbSelector(std::string_view text, std::string& error)
{
    error.clear();
    // Nothing returned with an empty error means the text is no selector at all; a malformed
    // selector returns nothing with the error filled.
    if (!IsUsbSelectorText(text)) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = text.substr(4);
    // The serial number is everything after the third colon, colons and all.
    for (int i = 0; i < 2; ++i) {
        const std::size_t colon = rest.find(':');
        fields.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) {
            rest = {};
            break;
        }
        rest = rest.substr(colon + 1);
        // After the second colon the remainder is the serial number: "usb:0403:6001:A:B" gives
        // "0403", "6001" and "A:B". Without that colon the loop has already ended with two fields.
        if (i == 1) fields.push_back(rest);
    }
    const auto vendor = fields.size() >= 2 ? HexId(fields[0]) : std::nullopt;
    const auto product = fields.size() >= 2 ? HexId(fields[1]) : std::nullopt;
    // A trailing colon with nothing after it, as in "usb:0403:6001:", is an error rather than a
    // selector without a serial number.
    if (!vendor || !product || (fields.size() == 3 && fields[2].empty())) {
        error = "\"" + std::string(text) +
                "\" is not usb:VID:PID or usb:VID:PID:SERIAL with VID and PID in hexadecimal (usb:0403:6001)";
        return std::nullopt;
    }
    UsbSelector selector;
    selector.VendorId = *vendor;
    selector.ProductId = *product;
    if (fields.size() == 3) selector.SerialNumber = std::string(fields[2]);
    return selector;
}

std::vector<std::string> MatchingPorts(const UsbSelector& selector, const std::vector<PortDescription>& ports)
{
    std::vector<std::string> paths;
    for (const PortDescription& port : InProbingOrder(ports)) {
        // A port whose ids are unknown differs from every number, 0 included, so it never matches.
        if (port.VendorId != selector.VendorId || port.ProductId != selector.ProductId) continue;
        if (selector.SerialNumber && port.SerialNumber != *selector.SerialNumber) continue;
        paths.push_back(port.Path);
    }
    return paths;
}

}  // namespace quillon
