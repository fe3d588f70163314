#include "platform/win32/UsbInstanceId.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillon {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// The four hexadecimal digits after a field's name: VID_0403 -> 0x0403.
std::optional<std::uint16_t> IdAfter(std::string_view field, std::string_view name)
{
    // Exactly four characters must follow the name, and from_chars must use them all: VID_403
    // fails on length, VID_04G3 because parsing stops at the G.
    if (!StartsWithNoCase(field, name) || field.size() != name.size() + 4) return std::nullopt;
    std::uint16_t value = 0;
    const char* begin = field.data() + name.size();
    const auto [end, error] = std::from_chars(begin, field.data() + field.size(), value, 16);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<UsbInstance> ParseUsbInstanceId(std::string_view instanceId)
{
    if (!StartsWithNoCase(instanceId, "USB\\")) return std::nullopt;
    const std::string_view rest = instanceId.substr(4);
    const std::size_t slash = rest.find('\\');
    const std::string_view ids = rest.substr(0, slash);
    const std::string_view instance = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);

    UsbInstance usb;
    bool vendor = false;
    bool product = false;
    // The last field has no "&" after it, so end is clamped to the size and start then passes it.
    // For VID_0403&PID_6001 (17 characters) start goes 0, 9, 18.
    for (std::size_t start = 0; start <= ids.size();) {
        const std::size_t end = std::min(ids.find('&', start), ids.size());
        const std::string_view field = ids.substr(start, end - start);
        if (const auto id = IdAfter(field, "VID_")) {
            usb.VendorId = *id;
            vendor = true;
        } else if (const auto id2 = IdAfter(field, "PID_")) {
            usb.ProductId = *id2;
            product = true;
        } else if (StartsWithNoCase(field, "MI_")) {
            usb.Interface = true;
        }
        start = end + 1;
    }
    if (!vendor || !product) return std::nullopt;
    if (!usb.Interface && !instance.empty() && instance.find('&') == std::string_view::npos)
        usb.SerialNumber = std::string(instance);
    return usb;
}

}  // namespace quillon
