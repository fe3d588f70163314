/*
 * Gives an exit status a fixed short name; kExitFailed and every number without a case of its own
 * share "failed".
 */
#include "tools/flash/ExitStatus.h"

namespace quillon {

// The views point at string literals, so a caller may keep them.
std::string_view OutcomeName(int status)
{
    switch (status) {
    case kExitDone:
        return "done";
    case kExitUsage:
        return "usage-error";
    case kExitFileError:
        return "file-error";
    case kExitNoPort:
        return "no-port";
    case kExitNoDevice:
        return "no-device";
    case kExitDeviceRefused:
        return "device-refused";
    case kExitPortFailed:
        return "port-failed";
    case kExitInterrupted:
        return "interrupted";
    default:
        return "failed";
    }
}

}  // namespace quillon
