#pragma once
// Which ports a command probes, and --list-ports, over the machine's port descriptions
// and facts about the machine handed in, so that both work on any given list.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flash/PortFacts.h"
#include "platform/PortListing.h"

namespace quillon {

// Facts about the machine, asked for only when needed (SystemFacts() asks the system).
struct MachineFacts {
    std::function<std::string(const std::string& port)> ByIdName;
    std::function<PortAccess(const std::string& port)> Access;
    std::function<PortThieves()> Thieves;
};

struct PortChoice {
    std::vector<std::string> Ports;  // empty with no --port: every port of the machine
    std::string Error;               // a usb: selector that matches no adapter
};

// The --port values with each usb: selector replaced by the ports of the matching
// adapters, in probing order; a port named twice is probed once.
PortChoice ChoosePorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine);

// --list-ports: the ports that would be probed, one line each, in probing order; notes
// about programs that take adapters away on `err`. Returns the exit status: 0 when a port
// is listed, kExitNoPort when none is.
int ListPorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine,
              const MachineFacts& facts, std::ostream& out, std::ostream& err);

// The advice for a failed run (RunSettings::Advice) from the machine's facts.
std::vector<std::string> AdviceFor(int status, const std::string& port, const MachineFacts& facts);

}  // namespace quillon
