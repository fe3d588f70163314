#pragma once
// Which ports a command probes, and --list-ports, over the machine's port descriptions
// and facts about the machine handed in, so that both work on any given list.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flash/PortFacts.h"
#include "flash/UpgradeRun.h"
#include "platform/PortListing.h"

namespace quillon {

// Facts about the machine, asked for only when needed (SystemFacts() asks the system).
struct MachineFacts {
    std::function<std::string(const std::string& port)> ByIdName;
    std::function<PortAccess(const std::string& port)> Access;
    std::function<PortThieves()> Thieves;
    // The terminals the system uses for itself.
    std::function<std::vector<SystemConsole>()> Consoles;
    // What a port name stands for: two names of one device (a link and its target) give
    // the same; a name that is no path (tcp://...) stands for itself.
    std::function<std::string(const std::string& port)> Identity;
    // What device a port name stands for now: its identity and its device node's number
    // and change time, so that a node made anew (a board plugged in again) differs; empty
    // when there is none. A name that is no path stands for itself.
    std::function<std::string(const std::string& port)> DeviceOf;
};

struct PortChoice {
    std::vector<std::string> Ports;  // empty with no --port: every port of the machine
    std::string Error;               // a usb: selector that matches no adapter
    // Names of a device named before under another name, each with that name: probed once.
    std::vector<std::pair<std::string, std::string>> SameDevice;
};

// The --port values with each usb: selector replaced by the ports of the matching
// adapters, in probing order; a port named twice, under one name or two (identity gives
// the same for both), is probed once, under the name given first.
PortChoice ChoosePorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine,
                       const std::function<std::string(const std::string&)>& identity);

// Why the search without --port leaves a listed port out (empty: it is probed): the
// system's consoles.
std::string LeaveOutReason(const std::string& port, const std::vector<SystemConsole>& consoles,
                           const std::function<std::string(const std::string&)>& identity);

// --list-ports: the ports that would be probed, one line each, in probing order (the
// system's consoles among them, marked); notes about programs that take adapters away on
// `err`. Returns the exit status: 0 when a port is listed, kExitNoPort when none is.
int ListPorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine,
              const MachineFacts& facts, std::ostream& out, std::ostream& err);

// The advice for a failed run (RunSettings::Advice) from the machine's facts.
std::vector<std::string> AdviceFor(const RunResult& result, const MachineFacts& facts);

}  // namespace quillon
