#pragma once
// What Linux tells through /proc and /sys about its terminals, for the platform's port
// list and its serial port's failures: the consoles and login terminals the system uses
// for itself, and who holds a port. Plain POSIX and Linux files, no Qt.
#include <string>
#include <vector>

#include "platform/PortRefusal.h"
#include "platform/SystemConsoles.h"

namespace quillon {

// The kernel's consoles and the terminals a getty waits on, each under the device path
// its name leads to (as the port list names ports).
std::vector<SystemConsole> RunningConsoles();

// Why the port at this path, which exists, refused to open: whether this user may read
// and write it, and which other programs have it open.
PortRefusal RefusalOf(const std::string& path);

}  // namespace quillon
