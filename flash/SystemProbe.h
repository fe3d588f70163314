#pragma once
// The one place where quillon-flash looks at the machine beyond its serial ports: links,
// file modes, groups and running programs. What it finds are plain facts for the pure
// functions of PortFacts. One implementation per system, chosen by flash/CMakeLists.txt:
// SystemProbe.cpp reads Linux's (/dev, /proc, the user and group databases); a Windows
// build puts another file with the same functions in its place, and the rest of flash/
// stays as it is.
#include <string>
#include <vector>

#include "flash/PortChoice.h"
#include "flash/PortFacts.h"
#include "platform/ConsoleHost.h"

namespace quillon {

// The links in /dev/serial/by-id, each with the device path it resolves to.
std::vector<ByIdLink> ReadByIdLinks();

// The path with every symbolic link resolved; the path itself when it cannot be.
std::string ResolvedPath(const std::string& path);

// Whether this user may open the port, who owns it, and which other programs of this
// user (all of them, for root) have it open (as the platform finds them: PortHolders).
PortAccess ProbeAccess(const std::string& port);

// ModemManager and brltty, when they run.
PortThieves RunningThieves();

// The facts above, asked of this machine (and of its host, for what only the platform
// knows).
MachineFacts SystemFacts(ConsoleHost& host);

}  // namespace quillon
