#pragma once
// What Linux tells through /proc and /sys about its programs and terminals, for the
// platform's port list and its serial port's failures and for the command line's facts
// about the machine (flash/SystemProbe): the consoles and login terminals the system uses
// for itself, who holds a port, which programs run. Plain POSIX and Linux files, no
// toolkit; the one walk of /proc.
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

// The programs other than this one that have the device open, as far as the system lets
// this user see: "minicom (pid 4711)".
std::vector<std::string> PortHolders(const std::string& device);

// The names of the programs running, as the system names them ("ModemManager").
std::vector<std::string> RunningProgramNames();

// The file's bytes, as many as could be read: what came before a read that failed (a
// process's file in /proc whose process ended meanwhile, a folder); nothing when it cannot
// be opened.
std::string FileText(const std::string& path);

// The path with every symbolic link resolved; the path itself when it cannot be.
std::string ResolvedPath(const std::string& path);

}  // namespace quillon
