#pragma once
// What Linux tells through /proc and /sys about its terminals, for the platform's port
// list: the consoles and login terminals the system uses for itself. Plain POSIX and
// Linux files, no Qt.
#include <string>
#include <vector>

#include "platform/SystemConsoles.h"

namespace quillon {

// The kernel's consoles and the terminals a getty waits on, each under the device path
// its name leads to (as the port list names ports).
std::vector<SystemConsole> RunningConsoles();

}  // namespace quillon
