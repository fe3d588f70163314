/*
 * Turns facts gathered beforehand about serial and network ports into the text a user reads:
 * --list-ports lines, and sentences of advice when a port fails, is missing or gives no answer.
 * The functions work from their arguments and fixed tables and keep no state, so they need no
 * order of calls. The advice for a failed open tests causes in turn, existence before permission
 * before another holder, and a later test relies on the earlier ones having failed. The rate texts
 * and the check of a RATE argument share one table of higher rates, so help and parser stay in
 * step.
 */
#include "flash/PortFacts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/RateArguments.h"
#include "flash/ExitStatus.h"
#include "flash/Joined.h"
#include "platform/SerialPort.h"

namespace quillon {

namespace {

// Shared by the advice on a port that will not open, the advice on a silent device and the
// --list-ports notes, so the wording stays the same in all three.
constexpr const char* kModemManagerNote =
    "ModemManager is running: it sends its own commands to new serial ports and may hold them; stop it with "
    "\"sudo systemctl stop ModemManager\" (\"sudo systemctl disable ModemManager\" keeps it off)";
// Given where a port has vanished or none was found, since brltty makes the port itself disappear
// rather than holding it open.
constexpr const char* kBrlttyNote =
    "brltty is running: it claims some USB serial adapters as braille displays, and their port disappears; "
    "remove it with \"sudo apt remove brltty\" unless a braille display is used";

// Pads to four lower-case digits, so 0x403 gives "0403", the form in which USB ids are usually
// written. Sixteen bits need at most four digits and the end mark, which fit in the buffer.
std::string HexId(std::uint16_t id)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

// A double quote inside the text becomes a single one, so the value ends at the next double quote
// after the opening one: 5" probe is printed as "5' probe". Other characters pass unchanged.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? '\'' : c;
    return quoted + "\"";
}

// For each port the search left alone: how to probe it all the same.
void AddNameItAdvice(const std::vector<std::string>& leftOut, std::vector<std::string>& advice)
{
    for (const std::string& port : leftOut)
        advice.push_back("to probe " + port + " all the same, name it: --port " + port);
}

// The -a matters: without it, usermod -G would replace the user's other supplementary groups
// instead of adding one. A running login keeps its old groups, hence the new login.
std::string AddToGroup(const PortAccess& access)
{
    return "sudo usermod -aG " + access.Group + " " + access.User + ", then log out and in again";
}

}  // namespace

// Paths are compared as text, so the device must be spelled as in the links. When several links
// lead to one device, the first in the list wins.
std::string ByIdNameOf(const std::string& device, const std::vector<ByIdLink>& links)
{
    for (const ByIdLink& link : links)
        if (link.Device == device) return link.Link;
    return {};
}

std::string AccessText(const PortAccess& access)
{
    // Comes first because the owner, group and mode say nothing about a port that is not there.
    if (!access.Exists) return "no (it does not exist)";
    if (access.MayOpen) return "yes";
    const std::string user = "user " + access.User;
    // The group database already lists the user but this process lacks the group, so another
    // usermod would change nothing. This must stand before the next test, which is true in this
    // case too.
    if (access.GroupMayOpen && !access.InGroup && access.GroupListsUser)
        return "no (group " + access.Group + " may use it; " + user +
               " joined that group after this login began: log out and in again)";
    if (access.GroupMayOpen && !access.InGroup)
        return "no (group " + access.Group + " may use it; " + user + " is not in that group: " + AddToGroup(access) +
               ")";
    // Here InGroup must be true, as the two tests above took the cases without it: the group's
    // permission is not what stands in the way.
    if (access.GroupMayOpen)
        return "no (group " + access.Group + " may use it, and " + user + " is in that group, yet the system refuses)";
    // The group itself has no access, so joining it would not help and no command is offered.
    return "no (only its owner, user " + access.Owner + ", may use it; group " + access.Group + " may not, and " +
           user + (access.InGroup ? " is in it)" : " is not in it)");
}

// A fact that is unknown leaves out its whole field rather than printing an empty one. Two spaces
// part the fields, which keeps them apart from the single spaces inside the access text.
std::string PortLine(const PortDescription& port, const std::string& byIdName, const PortAccess& access)
{
    std::string line = port.Path;
    if (!byIdName.empty()) line += "  by-id=" + byIdName;
    // Printed only as a pair: 0x0403 and 0x6001 give usb=0403:6001.
    if (port.VendorId && port.ProductId) line += "  usb=" + HexId(*port.VendorId) + ":" + HexId(*port.ProductId);
    if (!port.Manufacturer.empty()) line += "  manufacturer=" + Quoted(port.Manufacturer);
    if (!port.Product.empty()) line += "  product=" + Quoted(port.Product);
    if (!port.SerialNumber.empty()) line += "  serial=" + port.SerialNumber;
    // Without this test, a system that cannot tell would show "no (it does not exist)", since
    // Exists is false by default.
    if (access.Known) line += "  access=" + AccessText(access);
    // The reason being present is what marks a port as left out; LeftOutAs merely picks the label,
    // and a kind other than Bluetooth is shown as a console.
    if (!port.WhyLeftOut.empty()) {
        const bool bluetooth = port.LeftOutAs == PortDescription::LeftOutKind::Bluetooth;
        line += std::string(bluetooth ? "  bluetooth=" : "  console=") + Quoted(port.WhyLeftOut) +
                " (the search leaves it out; --port " + port.Path + " probes it)";
    }
    return line;
}

std::vector<std::string> OpenFailureAdvice(const std::string& port, int errorCode, const PortAccess& access,
                                           const PortThieves& thieves)
{
    std::vector<std::string> advice;
    if (!access.Exists) {
        advice.push_back(port +
                         " does not exist: is the device plugged in? \"quillon-flash --list-ports\" lists "
                         "the serial ports");
        // brltty can be why a port that was there a moment ago is gone.
        if (thieves.Brltty) advice.push_back(kBrlttyNote);
        return advice;
    }
    // ENOTTY is what terminal calls give on something that is no terminal, such as /dev/null,
    // which passes as a character device. Tested before permission and holders, or the user would
    // be sent looking for another program.
    if (!access.IsDevice || errorCode == ENOTTY) {
        advice.push_back("name the port the device is on; \"quillon-flash --list-ports\" lists the serial ports");
        return advice;
    }
    // The first two branches split as in AccessText: a login older than the membership, then no
    // membership at all. Running newgrp gives a shell with the group without logging out.
    if (!access.MayOpen) {
        const std::string user = "user " + access.User;
        if (access.GroupMayOpen && !access.InGroup && access.GroupListsUser) {
            advice.push_back(user + " is in group " + access.Group + ", which may use " + port +
                             ", but this login started before: log out and in again (or run \"newgrp " + access.Group +
                             "\")");
        } else if (access.GroupMayOpen && !access.InGroup) {
            advice.push_back(user + " has no permission to use " + port + ": membership of group " + access.Group +
                             " grants it; " + AddToGroup(access));
        } else {
            advice.push_back(user + " has no permission to read and write " + port + ": only its owner, user " +
                             access.Owner + ", has");
        }
        return advice;
    }
    // This user may open it, so something else has it.
    if (!access.Holders.empty())
        advice.push_back(port + " is held by another program: " + Joined(access.Holders) + "; close it first");
    else
        advice.push_back(port + " is held by another program (perhaps of another user); close it first");
    // Worth saying only once permission is settled, since ModemManager holds ports that exist and
    // could otherwise be opened.
    if (thieves.ModemManager) advice.push_back(kModemManagerNote);
    return advice;
}

std::vector<std::string> NoPortAdvice(const PortThieves& thieves, const std::vector<std::string>& leftOut)
{
    std::vector<std::string> advice{
        "is the device's adapter plugged in? \"quillon-flash --list-ports\" lists the serial ports"};
    AddNameItAdvice(leftOut, advice);
    if (thieves.Brltty) advice.push_back(kBrlttyNote);
    return advice;
}

// Works from the error number alone, as Windows has no owner or group facts to offer for a COM
// port.
std::vector<std::string> WindowsOpenFailureAdvice(const std::string& port, int errorCode)
{
    switch (errorCode) {
    case windows_error::kFileNotFound:
    case windows_error::kPathNotFound:
        return {port +
                " does not exist: is the device's adapter plugged in, and its driver installed? Device "
                "Manager lists the serial ports under \"Ports (COM & LPT)\"; \"quillon-flash --list-ports\" "
                "lists them too"};
    // Windows opens a COM port for one program at a time and reports a second open as access
    // denied, so this number means a holder, not a lack of rights.
    case windows_error::kAccessDenied:
    case windows_error::kSharingViolation:
        return {port +
                " is held by another program (a terminal program, another upgrade tool, a modem or "
                "synchronisation tool): close it first"};
    default:
        return {"unplug the adapter of " + port +
                " and plug it in again; Device Manager shows whether its driver works"};
    }
}

std::vector<std::string> WindowsNoPortAdvice(const std::vector<std::string>& leftOut)
{
    std::vector<std::string> advice{
        "is the device's adapter plugged in, and its driver installed? Device Manager lists the serial ports "
        "under \"Ports (COM & LPT)\""};
    AddNameItAdvice(leftOut, advice);
    return advice;
}

namespace {

// The standard rates above the default, as serial ports and their drivers know them.
constexpr unsigned kHigherRates[] = {230400,  460800,  500000,  576000,  921600,  1000000, 1152000,
                                     1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

}  // namespace

// The higher rates and the default must match digit for digit: "230400" is taken, while "0230400"
// or "230400 " equals none of them. A rate added to kHigherRates is accepted here and listed by
// AllRatesText together.
std::optional<unsigned> CommandLineRate(std::string_view argument)
{
    if (const auto rate = RateOfArgument(argument)) return rate;
    if (argument == std::to_string(SerialPort::kDefaultBaudRate)) return SerialPort::kDefaultBaudRate;
    for (const unsigned rate : kHigherRates)
        if (argument == std::to_string(rate)) return rate;
    return std::nullopt;
}

namespace {

// "a, b or c"
std::string Listed(const std::vector<std::string>& texts)
{
    // Needs at least one text, as front() of an empty vector is undefined; both callers pass some.
    // One text comes back as it is, and 1200, 2400, 115200 become "1200, 2400 or 115200".
    std::string text = texts.front();
    for (std::size_t i = 1; i < texts.size(); ++i) text += (i + 1 == texts.size() ? " or " : ", ") + texts[i];
    return text;
}

}  // namespace

std::string RatesText()
{
    std::vector<std::string> usual;
    for (const RateArgument& rate : kRateArguments) usual.emplace_back(rate.Text);
    // Added last, so it follows "or". Duplicates are not removed: a rate that also stood in
    // kRateArguments would be listed twice.
    usual.push_back(std::to_string(SerialPort::kDefaultBaudRate));
    return Listed(usual);
}

std::string AllRatesText()
{
    std::vector<std::string> higher;
    for (const unsigned rate : kHigherRates) higher.push_back(std::to_string(rate));
    return RatesText() + ", or a higher standard rate: " + Listed(higher);
}

std::vector<std::string> NoAnswerAdvice(unsigned baudRate, const PortThieves& thieves)
{
    std::vector<std::string> advice{
        "is the device powered, and in its boot mode? Only its boot software answers the probe",
        "is the cable in, at the device and at the port?",
        "the probe went at " + std::to_string(baudRate) +
            " bit/s: if the device's boot software uses another rate, give it after the file (" + RatesText() + ")",
        "is the device on another port? \"quillon-flash --list-ports\" lists the serial ports",
    };
    // brltty gets no note here, because the ports were there to be probed.
    if (thieves.ModemManager) advice.push_back(kModemManagerNote);
    return advice;
}

std::string NetworkPortLine(const std::string& port)
{
    std::string error;
    const auto name = ParseNetworkPortName(port, error);
    // A name that cannot be parsed still gets its line, with the parser's error where the kind
    // would stand.
    if (!name) return port + "  " + error;
    return port + "  network=" + (name->Kind == NetworkPortKind::Raw ? "raw (the server's line settings)" : "rfc2217");
}

std::vector<std::string> NetworkPortAdvice(int status, const std::string& port, bool noRfc2217)
{
    std::string error;
    const auto name = ParseNetworkPortName(port, error);
    // Without a host and port there is nothing to advise on; the parser's error is dropped here.
    if (!name) return {};
    const std::string server = "the server (ser2net) on " + name->Host;
    const std::string tcpPort = std::to_string(name->Port);
    switch (status) {
    case kExitNoPort:
        // The server took the connection, so advice to check that it runs would mislead. For TCP
        // port 4001 the user is told of the accepters tcp,4001 and telnet(rfc2217),tcp,4001.
        if (noRfc2217 && name->Kind == NetworkPortKind::Rfc2217)
            return {HostAndPort(*name) + " speaks no RFC 2217: if ser2net serves it raw (accepter: tcp," + tcpPort +
                    "), name it tcp://" + HostAndPort(*name) +
                    " to use the server's line settings, or serve it with the accepter telnet(rfc2217),tcp," + tcpPort +
                    " to send them along"};
        return {"check that " + server + " runs and serves the device's port on TCP port " + tcpPort +
                ", and that this machine can reach it"};
    case kExitNoDevice:
        // A raw connection carries no line settings, so a wrong rate at the server looks just like
        // an absent device.
        if (name->Kind == NetworkPortKind::Raw)
            return {"is the device on the port that " + server +
                    " serves? A tcp:// port uses the server's line settings: they must match the device's rate"};
        return {"is the device on the port that " + server + " serves?"};
    case kExitPortFailed:
        return {"the connection to " + HostAndPort(*name) + " dropped: check that " + server +
                " still runs and that the network reaches it, then start again"};
    // Other statuses say nothing about the connection, so they get no network advice.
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
