#pragma once
// The one place where quillon-flash looks at the machine beyond its serial ports: links,
// file modes, groups and running programs. Everything it finds is plain facts for the
// pure functions of PortFacts.
#include <string>
#include <vector>

#include "tools/flash/PortFacts.h"

namespace quillon {

// The links in /dev/serial/by-id, each with the device path it resolves to.
std::vector<ByIdLink> ReadByIdLinks();

// The path with every symbolic link resolved; the path itself when it cannot be.
std::string ResolvedPath(const std::string& path);

}  // namespace quillon
