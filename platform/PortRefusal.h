#pragma once
// A port that refused to open although it exists: this user may not use it, or another
// program holds it. The system's reason alone does not tell the two apart (a port held
// for exclusive use and one without permission may give the same error), so the platform
// looks at the port: whether this user may read and write it, and which programs have it
// open. The window's error box then names the holders, as the command line's advice does.
#include <string>
#include <vector>

namespace quillon {

struct PortRefusal {
    bool Permitted = true;             // this user may read and write the port
    std::vector<std::string> Holders;  // other programs that have it open: "minicom (pid 4711)"
};

// What the serial port adds to the system's reason for the user to act on (the hint of
// PortError): the programs that hold the port, or that this user may not use it.
std::string RefusalHint(const PortRefusal& refusal);

}  // namespace quillon
