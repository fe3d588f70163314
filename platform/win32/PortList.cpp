/*
 * Joins two sources into one list of serial ports: the registry decides which ports exist, and
 * SetupAPI only adds facts to them. MachineSerialPorts gathers the SetupAPI descriptions first,
 * then walks the registry names and looks each one up among them, so a device that only SetupAPI
 * knows is left out and a name that only the registry has comes with its path alone. The two
 * sources also fail differently: a registry error is thrown as a PortError, while a failed
 * SetupAPI call just leaves its part empty.
 */
#include "platform/win32/PortList.h"

#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <cwctype>

#include "platform/PortError.h"
#include "platform/win32/PortDevice.h"
#include "platform/win32/Win32Text.h"

namespace quillon {

namespace {

PortError ListFailure(LONG code)
{
    return PortError(PortOperation::List, static_cast<int>(code), SystemErrorText(static_cast<unsigned long>(code)));
}

// Ignores case, so "com3" matches "COM3". The sizes are compared first because std::equal reads as
// many characters from b as a has.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::towupper(static_cast<unsigned char>(x)) == std::towupper(static_cast<unsigned char>(y));
           });
}

// A text property of a device: its manufacturer, its description.
std::string DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property)
{
    wchar_t text[256] = {};
    DWORD type = 0;
    // The size passed is one character short of the zeroed buffer, so the text ends in a zero even
    // if the registry holds it without one.
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                           sizeof text - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return {};
    return Utf8Text(text);
}

// The COM name a port's driver gave it, from the device's own registry key.
std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    // Closed before the result is checked, so that the early return below does not leak the key.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return {};
    return Utf8Text(name);
}

std::string InstanceIdOf(DEVINST node)
{
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return Utf8Text(id);
}

// The instance ids of the node and of the nodes above it, nearest first: as far up as a
// USB adapter's device lies above its port.
std::vector<std::string> InstanceIdsUp(DEVINST node)
{
    std::vector<std::string> ids;
    // At most four ids: the node and three above it. The walk ends sooner where a node has no
    // parent.
    for (int level = 0; level < 4; ++level) {
        ids.push_back(InstanceIdOf(node));
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
        node = parent;
    }
    return ids;
}

}  // namespace

std::vector<std::string> ListedPortNames(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (result == ERROR_FILE_NOT_FOUND) return {};
    if (result != ERROR_SUCCESS) throw ListFailure(result);
    DWORD longestName = 0;
    DWORD longestData = 0;
    result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                              &longestData, nullptr, nullptr);
    std::vector<std::string> names;
    for (DWORD index = 0; result == ERROR_SUCCESS; ++index) {
        // The longest name is counted in characters without its terminator, the longest data in
        // bytes: "COM10" stored with its zero is 12 bytes, which gives 7 characters here. Sizes
        // are set anew for each value because RegEnumValueW overwrites them.
        std::wstring valueName(longestName + 1, L'\0');
        std::wstring data(longestData / sizeof(wchar_t) + 1, L'\0');
        DWORD nameSize = static_cast<DWORD>(valueName.size());
        DWORD dataSize = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        result = RegEnumValueW(key, index, valueName.data(), &nameSize, nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (result != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        // Cuts to the bytes actually read, then drops stored terminators: "COM3" with its zero is
        // 10 bytes, so 5 characters, trimmed to 4.
        data.resize(dataSize / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
        if (!data.empty()) names.push_back(Utf8Text(data));
    }
    RegCloseKey(key);
    // Running out of values is the normal end of the loop. A failed RegQueryInfoKeyW also arrives
    // here, having skipped the loop.
    if (result != ERROR_SUCCESS && result != ERROR_NO_MORE_ITEMS) throw ListFailure(result);
    return names;
}

std::vector<PortDescription> SetupApiPorts()
{
    std::vector<PortDescription> ports;
    const HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (devices == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless the size is filled in beforehand.
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        PortDescription port;
        port.Path = PortNameOf(devices, device);
        if (port.Path.rfind("COM", 0) != 0) continue;  // not a serial port (or a printer port)
        port.Manufacturer = DeviceProperty(devices, device, SPDRP_MFG);
        port.Product = DeviceProperty(devices, device, SPDRP_DEVICEDESC);
        AddDeviceFacts(InstanceIdsUp(device.DevInst), port);
        ports.push_back(std::move(port));
    }
    SetupDiDestroyDeviceInfoList(devices);
    return ports;
}

std::vector<PortDescription> MachineSerialPorts()
{
    const std::vector<PortDescription> known = SetupApiPorts();
    std::vector<PortDescription> ports;
    for (const std::string& name : ListedPortNames(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM")) {
        if (std::any_of(ports.begin(), ports.end(),
                        [&](const PortDescription& port) { return SameName(port.Path, name); }))
            continue;  // listed twice
        const auto facts = std::find_if(known.begin(), known.end(),
                                        [&](const PortDescription& port) { return SameName(port.Path, name); });
        PortDescription port = facts != known.end() ? *facts : PortDescription{};
        // The registry's spelling of the name wins over SetupAPI's.
        port.Path = name;
        ports.push_back(std::move(port));
    }
    return InProbingOrder(std::move(ports));
}

}  // namespace quillon
