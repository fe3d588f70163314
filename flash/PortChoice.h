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
    // The machine runs Windows: its ports are the registry's COM ports, its errors
    // Windows' own numbers, and what to do about them is told in Windows' terms.
    bool Windows = false;
    std::function<std::string(const std::string& port)> ByIdName;
    std::function<PortAccess(const std::string& port)> Access;
    std::function<PortThieves()> Thieves;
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

// The serial number of the USB adapter that the port is (or a link to), as the machine's
// list tells it; empty when it tells none.
std::string UsbSerialOf(const std::string& port, const std::vector<PortDescription>& machine,
                        const std::function<std::string(const std::string&)>& identity);

// The ports the platform marks as ones the search without --port leaves out (the
// system's consoles; on Windows, Bluetooth ports), each with why.
std::vector<LeftOutPort> LeftOutOf(const std::vector<PortDescription>& machine);

// --list-ports: the ports that would be probed, one line each, in probing order (the
// ones the search leaves out among them, marked as the platform marks them; a port named
// is probed, and so not marked); notes about programs that take adapters away on `err`.
// Returns the exit status: 0 when a port is listed, kExitNoPort when none is.
int ListPorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine,
              const MachineFacts& facts, std::ostream& out, std::ostream& err);

// When no serial port (or no adapter matching a usb: selector) was found, in the
// machine's terms; `leftOut`: the ports the search left alone.
std::vector<std::string> NoPortAdviceFor(const MachineFacts& facts, const std::vector<std::string>& leftOut = {});

// Whether a port that could not be opened does not exist (RunSettings::PortMissing): on
// Windows, as its error number says; elsewhere, as the machine's facts about it say.
bool PortMissing(const PortFault& failure, const MachineFacts& facts);

// The advice for a failed run (RunSettings::Advice) from the machine's facts.
std::vector<std::string> AdviceFor(const RunResult& result, const MachineFacts& facts);

}  // namespace quillon
