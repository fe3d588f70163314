#include "flash/PortFacts.h"

#include <cstdio>

#include "flash/ExitStatus.h"
#include "flash/Joined.h"

namespace quillon {

namespace {

constexpr const char* kModemManagerNote =
    "ModemManager is running: it sends its own commands to new serial ports and may hold them; stop it with "
    "\"sudo systemctl stop ModemManager\" (\"sudo systemctl disable ModemManager\" keeps it off)";
constexpr const char* kBrlttyNote =
    "brltty is running: it claims some USB serial adapters as braille displays, and their port disappears; "
    "remove it with \"sudo apt remove brltty\" unless a braille display is used";

std::string HexId(std::uint16_t id)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? '\'' : c;
    return quoted + "\"";
}

std::string AddToGroup(const PortAccess& access)
{
    return "sudo usermod -aG " + access.Group + " " + access.User + ", then log out and in again";
}

}  // namespace

std::string ByIdNameOf(const std::string& device, const std::vector<ByIdLink>& links)
{
    for (const ByIdLink& link : links)
        if (link.Device == device) return link.Link;
    return {};
}

std::string AccessText(const PortAccess& access)
{
    if (!access.Exists) return "no (it does not exist)";
    if (access.MayOpen) return "yes";
    if (access.GroupMayOpen && !access.InGroup && access.GroupListsUser)
        return "no (group " + access.Group + " takes effect at the next login)";
    if (access.GroupMayOpen && !access.InGroup) return "no (group " + access.Group + ": " + AddToGroup(access) + ")";
    return "no";
}

std::string PortLine(const PortDescription& port, const std::string& byIdName, const PortAccess& access)
{
    std::string line = port.Path;
    if (!byIdName.empty()) line += "  by-id=" + byIdName;
    if (port.VendorId && port.ProductId) line += "  usb=" + HexId(*port.VendorId) + ":" + HexId(*port.ProductId);
    if (!port.Manufacturer.empty()) line += "  manufacturer=" + Quoted(port.Manufacturer);
    if (!port.Product.empty()) line += "  product=" + Quoted(port.Product);
    if (!port.SerialNumber.empty()) line += "  serial=" + port.SerialNumber;
    return line + "  access=" + AccessText(access);
}

std::vector<std::string> OpenFailureAdvice(const std::string& port, const PortAccess& access,
                                           const PortThieves& thieves)
{
    std::vector<std::string> advice;
    if (!access.Exists) {
        advice.push_back(port +
                         " does not exist: is the device plugged in? \"quillon-flash --list-ports\" lists "
                         "the serial ports");
        if (thieves.Brltty) advice.push_back(kBrlttyNote);
        return advice;
    }
    if (!access.IsDevice) {
        advice.push_back(port + " is not a serial port: it is a file or a folder, not a device");
        return advice;
    }
    if (!access.MayOpen) {
        if (access.GroupMayOpen && !access.InGroup && access.GroupListsUser) {
            advice.push_back(access.User + " is in group " + access.Group + ", which may use " + port +
                             ", but this login started before: log out and in again (or run \"newgrp " + access.Group +
                             "\")");
        } else if (access.GroupMayOpen && !access.InGroup) {
            advice.push_back(access.User + " may not use " + port + ": membership of group " + access.Group +
                             " grants it; " + AddToGroup(access));
        } else {
            advice.push_back(access.User + " may not read and write " + port);
        }
        return advice;
    }
    // This user may open it, so something else has it.
    if (!access.Holders.empty())
        advice.push_back(port + " is held by another program: " + Joined(access.Holders) + "; close it first");
    else
        advice.push_back(port + " is held by another program (perhaps of another user); close it first");
    if (thieves.ModemManager) advice.push_back(kModemManagerNote);
    return advice;
}

std::vector<std::string> NoPortAdvice(const PortThieves& thieves)
{
    std::vector<std::string> advice{
        "is the device's adapter plugged in? \"quillon-flash --list-ports\" lists the serial ports"};
    if (thieves.Brltty) advice.push_back(kBrlttyNote);
    return advice;
}

std::vector<std::string> NoAnswerAdvice(const PortThieves& thieves)
{
    std::vector<std::string> advice;
    if (thieves.ModemManager) advice.push_back(kModemManagerNote);
    return advice;
}

std::string NetworkPortLine(const std::string& port)
{
    std::string error;
    const auto name = ParseNetworkPortName(port, error);
    if (!name) return port + "  " + error;
    return port + "  network=" + (name->Kind == NetworkPortKind::Raw ? "raw (the server's line settings)" : "rfc2217");
}

std::vector<std::string> NetworkPortAdvice(int status, const std::string& port)
{
    std::string error;
    const auto name = ParseNetworkPortName(port, error);
    if (!name) return {};
    const std::string server = "the server (ser2net) on " + name->Host;
    switch (status) {
    case kExitNoPort:
        return {"check that " + server + " runs and serves the device's port on TCP port " +
                std::to_string(name->Port) + ", and that this machine can reach it"};
    case kExitNoDevice:
        if (name->Kind == NetworkPortKind::Raw)
            return {"is the device on the port that " + server +
                    " serves? A tcp:// port uses the server's line settings: they must match the device's rate"};
        return {"is the device on the port that " + server + " serves?"};
    case kExitPortFailed:
        return {"the connection to " + HostAndPort(*name) + " dropped: check that " + server +
                " still runs and that the network reaches it, then start again"};
    default:
        return {};
    }
}

std::vector<std::string> ThiefNotes(const PortThieves& thieves)
{
    std::vector<std::string> notes;
    if (thieves.ModemManager) notes.push_back(kModemManagerNote);
    if (thieves.Brltty) notes.push_back(kBrlttyNote);
    return notes;
}

}  // namespace quillon
