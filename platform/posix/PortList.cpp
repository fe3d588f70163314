#include "platform/posix/PortList.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

namespace quillon {

namespace fs = std::filesystem;

namespace {

// The file's first line, without its line end; empty when it cannot be read.
std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::optional<std::uint16_t> HexFile(const fs::path& file)
{
    const std::string text = FirstLine(file);
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The device node's name as the kernel gives it (DEVNAME in the uevent file), or the
// terminal's own name.
std::string DeviceName(const fs::path& terminal)
{
    std::ifstream uevent(terminal / "uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8) return line.substr(8);
    return terminal.filename().string();
}

// The USB device above the port's device: the nearest folder with idVendor, below the
// tree's devices/ folder.
void AddUsbFacts(const fs::path& devices, fs::path device, PortDescription& port)
{
    for (; !device.empty() && device != devices && device != device.parent_path(); device = device.parent_path()) {
        if (!fs::exists(device / "idVendor")) continue;
        port.VendorId = HexFile(device / "idVendor");
        port.ProductId = HexFile(device / "idProduct");
        port.Manufacturer = FirstLine(device / "manufacturer");
        port.Product = FirstLine(device / "product");
        port.SerialNumber = FirstLine(device / "serial");
        return;
    }
}

}  // namespace

std::vector<PortDescription> SysfsSerialPorts(const std::string& sysfs)
{
    std::vector<PortDescription> ports;
    const fs::path root(sysfs);
    std::error_code error;
    const fs::path devices = fs::weakly_canonical(root / "devices", error);
    std::vector<fs::path> terminals;
    for (fs::directory_iterator entry(root / "class" / "tty", error), end; !error && entry != end;
         entry.increment(error))
        terminals.push_back(entry->path());
    std::sort(terminals.begin(), terminals.end());
    for (const fs::path& terminal : terminals) {
        std::error_code linkError;
        if (!fs::exists(terminal / "device", linkError)) continue;  // virtual: no device behind it
        // A UART slot without a chip: the serial core says its type is unknown.
        if (fs::exists(terminal / "type", linkError) && FirstLine(terminal / "type") == "0") continue;
        PortDescription port;
        port.Path = "/dev/" + DeviceName(terminal);
        AddUsbFacts(devices, fs::weakly_canonical(terminal / "device", linkError), port);
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace quillon
