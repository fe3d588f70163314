#include "flash/PortChoice.h"

#include <algorithm>

#include "flash/ExitStatus.h"
#include "platform/NetworkPortName.h"

namespace quillon {

PortChoice ChoosePorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine)
{
    PortChoice choice;
    auto add = [&](const std::string& port) {
        if (std::find(choice.Ports.begin(), choice.Ports.end(), port) == choice.Ports.end())
            choice.Ports.push_back(port);
    };
    for (const std::string& name : named) {
        std::string error;
        const std::optional<UsbSelector> selector = ParseUsbSelector(name, error);
        if (!selector) {
            add(name);
            continue;
        }
        const std::vector<std::string> matching = MatchingPorts(*selector, machine);
        if (matching.empty()) {
            choice.Error = "no USB adapter matches " + name;
            return choice;
        }
        for (const std::string& port : matching) add(port);
    }
    return choice;
}

int ListPorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine,
              const MachineFacts& facts, std::ostream& out, std::ostream& err)
{
    const PortThieves thieves = facts.Thieves();
    std::vector<PortDescription> listed;
    if (named.empty()) {
        listed = InProbingOrder(machine);
    } else {
        const PortChoice choice = ChoosePorts(named, machine);
        if (!choice.Error.empty()) {
            err << "quillon-flash: " << choice.Error << "\n";
            for (const std::string& advice : NoPortAdvice(thieves)) err << "quillon-flash: " << advice << "\n";
            return kExitNoPort;
        }
        // A named port that the machine's list describes keeps its description.
        for (const std::string& port : choice.Ports) {
            const auto known = std::find_if(machine.begin(), machine.end(), [&](const PortDescription& description) {
                return description.Path == port;
            });
            listed.push_back(known != machine.end() ? *known : PortDescription{port, {}, {}, {}, {}, {}});
        }
    }
    for (const PortDescription& port : listed) {
        if (IsNetworkPortText(port.Path))
            out << NetworkPortLine(port.Path) << "\n";
        else
            out << PortLine(port, facts.ByIdName(port.Path), facts.Access(port.Path)) << "\n";
    }
    for (const std::string& note : ThiefNotes(thieves)) err << "quillon-flash: " << note << "\n";
    if (!listed.empty()) return kExitDone;
    err << "quillon-flash: no serial port found\n";
    return kExitNoPort;
}

std::vector<std::string> AdviceFor(int status, const std::string& port, const MachineFacts& facts)
{
    // A port on another machine has no device file, group or local holder to look at.
    if (IsNetworkPortText(port)) return NetworkPortAdvice(status, port);
    switch (status) {
    case kExitNoPort:
        // Without a port name the port list was empty (or could not be read).
        if (port.empty()) return NoPortAdvice(facts.Thieves());
        return OpenFailureAdvice(port, facts.Access(port), facts.Thieves());
    case kExitNoDevice:
        return NoAnswerAdvice(facts.Thieves());
    default:
        return {};
    }
}

}  // namespace quillon
