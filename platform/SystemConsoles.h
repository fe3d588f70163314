#pragma once
// The terminals a system uses for itself, which a search for the device must leave alone:
// a probe written there would reach the kernel's messages or a login prompt. Plain
// functions over the texts the system gives (the Linux platform reads them), so each case
// is a row of a table in the tests.
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortListing.h"

namespace quillon {

// A process as the process table shows it: its id and the words of its command line.
struct ProcessCommand {
    std::string Pid;
    std::vector<std::string> Words;
};

struct SystemConsole {
    std::string Device;  // /dev/ttyS0
    std::string Why;     // "the kernel's console", "a login terminal (agetty, pid 612)", or both
};

// The system's consoles from the text of /proc/consoles (a console a line, its name
// first), that of /sys/class/tty/console/active (names apart by blanks) and the process
// table (a getty names its terminal among its words, bare or under /dev/).
std::vector<SystemConsole> SystemConsoles(std::string_view procConsoles, std::string_view activeConsoles,
                                          const std::vector<ProcessCommand>& processes);

// The ports, each that is one of the consoles (the same path) marked with why the search
// leaves it out.
std::vector<PortDescription> MarkConsoles(std::vector<PortDescription> ports,
                                          const std::vector<SystemConsole>& consoles);

}  // namespace quillon
