// The machine's serial ports as sysfs shows them, on trees made in a folder as Linux lays
// them out: a terminal with a device behind it is a port (a UART, a USB adapter's port,
// whose USB device above gives its facts), a virtual terminal, a pseudo-terminal's and a
// UART slot without a chip are none; the device node's name is the kernel's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/PortList.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

// A sysfs tree in a folder of its own.
class FakeSysfs {
public:
    void File(const std::string& path, const std::string& text)
    {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    // /sys/class/tty/NAME, a link into devices/ as the kernel makes it, with a device link
    // when there is a device behind it.
    void Terminal(const std::string& name, const std::string& ttyFolder, const std::string& device = {})
    {
        fs::create_directories(root_ / ttyFolder / name);
        File(ttyFolder + "/" + name + "/uevent", "MAJOR=4\nMINOR=64\nDEVNAME=" + name + "\n");
        if (!device.empty()) {
            fs::create_directories(root_ / device);
            fs::create_symlink(root_ / device, root_ / ttyFolder / name / "device");
        }
        fs::create_directories(root_ / "class/tty");
        fs::create_symlink(root_ / ttyFolder / name, root_ / "class/tty" / name);
    }
    std::string Root() const { return root_.string(); }

private:
    TempFolder folder_{"quillon-sysfs"};
    fs::path root_ = folder_.Path();
};

std::vector<std::string> Paths(const std::vector<PortDescription>& ports)
{
    std::vector<std::string> paths;
    for (const PortDescription& port : ports) paths.push_back(port.Path);
    return paths;
}

TEST(SysfsSerialPorts, ListsTheTerminalsWithADeviceBehindThemAndNoOthers)
{
    FakeSysfs sysfs;
    // A PC's UARTs: ttyS0 has a chip (16550A: type 4), ttyS1 is a slot without one.
    sysfs.Terminal("ttyS0", "devices/pnp0/00:00/tty", "devices/pnp0/00:00");
    sysfs.File("devices/pnp0/00:00/tty/ttyS0/type", "4\n");
    sysfs.Terminal("ttyS1", "devices/platform/serial8250/tty", "devices/platform/serial8250");
    sysfs.File("devices/platform/serial8250/tty/ttyS1/type", "0\n");
    // Virtual terminals, the console's alias and ptmx have no device behind them.
    sysfs.Terminal("tty0", "devices/virtual/tty");
    sysfs.Terminal("console", "devices/virtual/tty");
    sysfs.Terminal("ptmx", "devices/virtual/tty");
    // A USB adapter: its port below the interface below the USB device, which has the ids.
    const std::string usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    sysfs.File(usb + "/idVendor", "0403\n");
    sysfs.File(usb + "/idProduct", "6001\n");
    sysfs.File(usb + "/manufacturer", "FTDI\n");
    sysfs.File(usb + "/product", "FT232R USB UART\n");
    sysfs.File(usb + "/serial", "A50285BI\n");
    sysfs.Terminal("ttyUSB0", usb + "/1-2:1.0/ttyUSB0/tty", usb + "/1-2:1.0/ttyUSB0");
    // A CDC device (ttyACM): its port is the interface, right below the USB device; no serial number.
    const std::string acm = "devices/pci0000:00/0000:00:14.0/usb1/1-3";
    sysfs.File(acm + "/idVendor", "2341\n");
    sysfs.File(acm + "/idProduct", "0043\n");
    sysfs.Terminal("ttyACM0", acm + "/1-3:1.0/tty", acm + "/1-3:1.0");

    const std::vector<PortDescription> ports = SysfsSerialPorts(sysfs.Root());
    EXPECT_EQ(Paths(ports), (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].VendorId, 0x2341);
    EXPECT_EQ(ports[0].ProductId, 0x0043);
    EXPECT_EQ(ports[0].SerialNumber, "");
    EXPECT_FALSE(ports[1].VendorId.has_value());
    EXPECT_EQ(ports[1].Manufacturer, "");
    EXPECT_EQ(ports[2].VendorId, 0x0403);
    EXPECT_EQ(ports[2].ProductId, 0x6001);
    EXPECT_EQ(ports[2].Manufacturer, "FTDI");
    EXPECT_EQ(ports[2].Product, "FT232R USB UART");
    EXPECT_EQ(ports[2].SerialNumber, "A50285BI");
}

TEST(SysfsSerialPorts, ATreeWithoutTerminalsListsNone)
{
    FakeSysfs sysfs;
    EXPECT_TRUE(SysfsSerialPorts(sysfs.Root()).empty());
    EXPECT_TRUE(SysfsSerialPorts(sysfs.Root() + "/no-such-folder").empty());
}

// This machine's list: full device paths, never a pseudo-terminal.
TEST(SysfsSerialPorts, ThisMachinesPortsAreDevicesUnderDevAndNoPseudoTerminals)
{
    for (const PortDescription& port : SysfsSerialPorts()) {
        EXPECT_EQ(port.Path.rfind("/dev/", 0), 0u) << port.Path;
        EXPECT_EQ(port.Path.find("/dev/pts/"), std::string::npos) << port.Path;
    }
}

}  // namespace
}  // namespace quillon::test
