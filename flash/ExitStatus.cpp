/*
 * Maps the ending that the logic reports to an exit status, and a status to the word used in the
 * JSON record. Several endings share a status, so OutcomeName takes the ending too where the
 * status alone loses a difference.
 */
#include "flash/ExitStatus.h"

namespace quillon {

// Usage error, wrong boot software, failed log and interruption have no ending here, so those
// statuses have to be set by the caller.
std::optional<int> ExitStatusOf(RunEnding ending)
{
    switch (ending) {
    case RunEnding::None:
        return std::nullopt;
    case RunEnding::Done:
        return kExitDone;
    case RunEnding::BadFileName:
    case RunEnding::NoSuchFile:
    case RunEnding::InvalidFile:
    case RunEnding::ChecksumStop:
        return kExitFileError;
    case RunEnding::NoPort:
    case RunEnding::PortUnavailable:
        return kExitNoPort;
    case RunEnding::NoAnswer:
        return kExitNoDevice;
    case RunEnding::PageRefused:
    case RunEnding::PageUnanswered:
    case RunEnding::NotProgrammed:
        return kExitDeviceRefused;
    case RunEnding::PortFailure:
        return kExitPortFailed;
    case RunEnding::Fault:
        return kExitFailed;
    }
    // Reached only by a value outside the cases above.
    return std::nullopt;
}

std::string_view OutcomeName(int status, RunEnding ending)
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
        // Without an ending given, status 6 reads as "device-refused".
        return ending == RunEnding::PageUnanswered ? "device-stopped-answering" : "device-refused";
    case kExitPortFailed:
        return "port-failed";
    case kExitWrongBoot:
        return "wrong-boot-software";
    case kExitLogFailed:
        return "log-failed";
    case kExitInterrupted:
        return "interrupted";
    // Covers kExitFailed and any number not listed.
    default:
        return "failed";
    }
}

}  // namespace quillon
