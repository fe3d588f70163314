// What quillon-flash knows of a Windows machine beyond its serial ports. Windows' ports
// are names in the registry's list (the platform's MachinePorts), not files: there are no
// links, owners, groups or consoles to look at, and who holds a port shows only when it
// is opened. What a port stands for is its COM name, whatever way it was written.
#include <algorithm>
#include <cctype>

#include "flash/SystemProbe.h"
#include "platform/NetworkPortName.h"

namespace quillon {

namespace {

// "com7", "COM7" and "\\.\COM7" name one port.
std::string ComName(const std::string& port)
{
    std::string name = port;
    if (name.starts_with("\\\\.\\")) name.erase(0, 4);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

}  // namespace

std::vector<ByIdLink> ReadByIdLinks()
{
    return {};
}

std::string ResolvedPath(const std::string& path)
{
    return IsNetworkPortText(path) ? path : ComName(path);
}

PortAccess ProbeAccess(const std::string&)
{
    PortAccess access;
    access.Known = false;
    access.Exists = true;
    access.MayOpen = true;
    return access;
}

PortThieves RunningThieves()
{
    return {};
}

MachineFacts SystemFacts(ConsoleHost& host)
{
    MachineFacts facts;
    facts.Windows = true;
    facts.ByIdName = [](const std::string&) { return std::string(); };
    facts.Access = ProbeAccess;
    facts.Thieves = RunningThieves;
    facts.Identity = ResolvedPath;
    // A port stands for a device while the registry lists it: an adapter pulled out takes
    // its COM name out of the list.
    facts.DeviceOf = [&host](const std::string& port) {
        if (IsNetworkPortText(port)) return port;
        const std::string name = ComName(port);
        for (const PortDescription& listed : host.MachinePorts())
            if (ComName(listed.Path) == name) return name;
        return std::string();
    };
    return facts;
}

}  // namespace quillon
