// The machine's list of serial ports on Windows: the registry's list read whole and put
// in probing order, a registry that cannot be read told as the list's failure, ports
// named on the command line taken as they are, Bluetooth ports left out of the search, and
// what a port's device instance ids say of it.
//
// Tests run side by side in one Wine prefix, and each lists the ports it maps in the
// machine's list, so a test sees the others' ports too: the reading and the order are
// tested on a key of the test's own, laid out as the machine's, and the machine's list
// only for holding this test's own port.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/PortError.h"
#include "platform/PortListing.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/PortDevice.h"
#include "platform/win32/PortList.h"
#include "platform/win32/UsbInstanceId.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32Text.h"
#include "tests/win32/RemoteLine.h"

namespace quillon::test {
namespace {

// A registry key of this test's own, removed with everything under it.
class ScratchKey {
public:
    ScratchKey(HKEY root, std::wstring path) : root_(root), path_(std::move(path))
    {
        RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    ~ScratchKey()
    {
        RegCloseKey(key_);
        RegDeleteTreeW(root_, path_.c_str());
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    void Set(const std::wstring& name, const std::wstring& data, DWORD type = REG_SZ) const
    {
        RegSetValueExW(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    const std::wstring& Path() const { return path_; }

private:
    HKEY root_;
    std::wstring path_;
    HKEY key_ = nullptr;
};

std::wstring OwnKeyPath()
{
    return L"Software\\QuillonTest-" + std::to_wstring(GetCurrentProcessId()) + L"\\SERIALCOMM";
}

TEST(Win32PortList, TheListedNamesComeInNaturalOrder)
{
    const ScratchKey key(HKEY_CURRENT_USER, OwnKeyPath());
    const wchar_t* listed[][2] = {{L"\\Device\\Serial9", L"COM10"},
                                  {L"\\Device\\Serial1", L"COM2"},
                                  {L"\\Device\\VCP0", L"COM1"},
                                  {L"\\Device\\ProlificSerial0", L"COM33"},
                                  {L"\\Device\\Serial2", L"COM3"}};
    for (const auto& value : listed) key.Set(value[0], value[1]);
    key.Set(L"NotAName", L"", REG_DWORD);  // a value of another type is no port

    std::vector<std::string> names = ListedPortNames(HKEY_CURRENT_USER, key.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM10", "COM2", "COM3", "COM33"}));

    std::vector<PortDescription> ports;
    for (const std::string& name : ListedPortNames(HKEY_CURRENT_USER, key.Path())) {
        PortDescription port;
        port.Path = name;
        ports.push_back(port);
    }
    std::vector<std::string> order;
    for (const PortDescription& port : InProbingOrder(ports)) order.push_back(port.Path);
    EXPECT_EQ(order, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM10", "COM33"}));
}

TEST(Win32PortList, AMissingListIsNoPortAndAnUnreadableOneIsTheListsFailure)
{
    EXPECT_TRUE(ListedPortNames(HKEY_CURRENT_USER, OwnKeyPath() + L"-never-made").empty());

    // A handle that is no registry key's.
    const HANDLE notAKey = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    try {
        ListedPortNames(static_cast<HKEY>(notAKey), L"SERIALCOMM");
        ADD_FAILURE() << "a key was read through a handle that is none";
    } catch (const PortError& error) {
        EXPECT_EQ(error.Operation(), PortOperation::List);
        EXPECT_EQ(std::string(error.what()),
                  "Registry error (win error code: 6) " + SystemErrorText(ERROR_INVALID_HANDLE));
    }
    CloseHandle(notAKey);
}

// The machine's list holds this test's port, once it is listed where Windows lists ports,
// in probing order with the rest: listed after a name that comes later and before one
// that comes earlier. Under Wine SetupAPI knows no port, so none is a USB adapter.
TEST(Win32PortList, TheMachinesListHoldsListedPortsInProbingOrder)
{
    RemoteLine line;
    HKEY machineList = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_SET_VALUE, &machineList),
              ERROR_SUCCESS);
    const std::vector<std::string> listed{"COM249", line.Name(), "COM9"};
    std::vector<std::wstring> values;
    for (const std::string& name : listed) {
        values.push_back(L"\\Device\\QuillonTest" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(values.size()));
        const std::wstring data = WideText(name);
        RegSetValueExW(machineList, values.back().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }

    const std::vector<PortDescription> ports = MachineSerialPorts();
    for (const std::wstring& value : values) RegDeleteValueW(machineList, value.c_str());
    RegCloseKey(machineList);

    std::vector<std::string> own;
    for (const PortDescription& port : ports) {
        if (std::find(listed.begin(), listed.end(), port.Path) == listed.end()) continue;
        own.push_back(port.Path);
        EXPECT_FALSE(port.VendorId.has_value()) << port.Path;
    }
    EXPECT_EQ(own, (std::vector<std::string>{"COM9", line.Name(), "COM249"}));
    EXPECT_TRUE(SetupApiPorts().empty());
}

TEST(Win32PortList, PortsNamedOnTheCommandLineAreTheListAsGiven)
{
    Win32EventLoop loop;
    Win32Platform platform(loop, nullptr, nullptr, {"COM12", "COM3", "tcp://127.0.0.1:4000"});
    EXPECT_EQ(platform.EnumComPorts(), (std::vector<std::string>{"COM12", "COM3", "tcp://127.0.0.1:4000"}));
}

// Without --port, the window's search probes what the machine's list does not mark as left
// out (SetupAPI under Wine lists no port, so the list is given).
TEST(Win32PortList, TheSearchLeavesOutThePortsTheMachinesListMarks)
{
    Win32EventLoop loop;
    const auto machine = [] {
        PortDescription bluetooth;
        bluetooth.Path = "COM4";
        AddDeviceFacts(
            {"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&2A8C4F2E&0&000000000000_00000003"},
            bluetooth);
        PortDescription uart;
        uart.Path = "COM1";
        return std::vector<PortDescription>{uart, bluetooth};
    };
    EXPECT_EQ(Win32Platform(loop, nullptr, nullptr, {}, {}, machine).EnumComPorts(), std::vector<std::string>{"COM1"});
    // A port named is probed, whatever the list says of it.
    EXPECT_EQ(Win32Platform(loop, nullptr, nullptr, {"COM4"}, {}, machine).EnumComPorts(),
              std::vector<std::string>{"COM4"});
}

// A port's facts from the instance ids of its device node and the nodes above it.
TEST(Win32PortDevice, ABluetoothPortIsLeftOutAndAUsbAdapterTakesItsIds)
{
    const std::string radio = "USB\\VID_8087&PID_0026\\5&1B5B5E9C&0&10";  // a Bluetooth radio on USB
    const struct {
        const char* what;
        std::vector<std::string> ids;  // the port's own first
        bool leftOut;
        std::optional<std::uint16_t> vendor;
        std::string serial;
    } cases[] = {
        {"a Bluetooth link's port, the radio two nodes above",
         {"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&2A8C4F2E&0&000000000000_00000003",
          "BTH\\MS_BTHBRB\\6&3A1C5F2&0&1", radio},
         true,
         std::nullopt,
         ""},
        {"its id in lower case",
         {"bthenum\\{00001101-0000-1000-8000-00805f9b34fb}_vid&0001009e\\8&1", radio},
         true,
         std::nullopt,
         ""},
        {"an FTDI adapter's port on its own bus",
         {"FTDIBUS\\VID_0403+PID_6001+A9\\0000", "USB\\VID_0403&PID_6001\\A9"},
         false,
         0x0403,
         "A9"},
        {"a CDC adapter's interface",
         {"USB\\VID_2341&PID_0043&MI_00\\6&2B4A8C1&0&0000", "USB\\VID_2341&PID_0043\\85736"},
         false,
         0x2341,
         "85736"},
        {"a built-in port", {"ACPI\\PNP0501\\1", "ACPI\\PNP0A08\\0"}, false, std::nullopt, ""},
        {"an enumerator whose name begins alike", {"BTHENUMX\\PORT\\1"}, false, std::nullopt, ""},
        {"no id known", {}, false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        PortDescription port;
        port.Path = "COM7";
        AddDeviceFacts(c.ids, port);
        EXPECT_EQ(!port.WhyLeftOut.empty(), c.leftOut) << c.what;
        if (c.leftOut) {
            EXPECT_EQ(port.WhyLeftOut, "a Bluetooth serial port") << c.what;
            EXPECT_EQ(port.LeftOutAs, PortDescription::LeftOutKind::Bluetooth) << c.what;
        }
        EXPECT_EQ(port.VendorId, c.vendor) << c.what;
        EXPECT_EQ(port.SerialNumber, c.serial) << c.what;
    }
}

TEST(UsbInstanceId, TheIdsAndTheSerialNumberOfAUsbDevice)
{
    const struct {
        const char* id;
        bool usb;
        std::uint16_t vendor;
        std::uint16_t product;
        const char* serial;
        bool interface;
    } cases[] = {
        {"USB\\VID_0403&PID_6001\\A12345", true, 0x0403, 0x6001, "A12345", false},
        {"usb\\vid_10c4&pid_ea60\\0001", true, 0x10C4, 0xEA60, "0001", false},
        // Windows makes the instance up for a device without a serial number.
        {"USB\\VID_067B&PID_2303\\5&1A2B3C4D&0&2", true, 0x067B, 0x2303, "", false},
        // An interface of a composite device: its serial number is its parent's.
        {"USB\\VID_2341&PID_0043&MI_00\\6&2B4A8C1&0&0000", true, 0x2341, 0x0043, "", true},
        {"USB\\VID_0403&PID_6001&REV_0600\\A1", true, 0x0403, 0x6001, "A1", false},
        // No USB device's: an FTDI port on its own bus, a built-in port, broken ids.
        {"FTDIBUS\\VID_0403+PID_6001+A12345A\\0000", false, 0, 0, "", false},
        {"ACPI\\PNP0501\\1", false, 0, 0, "", false},
        {"USB\\VID_0403\\A1", false, 0, 0, "", false},
        {"USB\\VID_04G3&PID_6001\\A1", false, 0, 0, "", false},
        {"USB\\VID_04031&PID_6001\\A1", false, 0, 0, "", false},
        {"USB\\", false, 0, 0, "", false},
        {"", false, 0, 0, "", false},
    };
    for (const auto& c : cases) {
        const auto usb = ParseUsbInstanceId(c.id);
        ASSERT_EQ(usb.has_value(), c.usb) << c.id;
        if (!usb) continue;
        EXPECT_EQ(usb->VendorId, c.vendor) << c.id;
        EXPECT_EQ(usb->ProductId, c.product) << c.id;
        EXPECT_EQ(usb->SerialNumber, c.serial) << c.id;
        EXPECT_EQ(usb->Interface, c.interface) << c.id;
    }
}

}  // namespace
}  // namespace quillon::test
