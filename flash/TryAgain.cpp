#include "flash/TryAgain.h"

namespace quillon {

bool WorthAnotherAttempt(RunEnding ending)
{
    switch (ending) {
    case RunEnding::PageRefused:     // the device said it could not take the page, and may next time
    case RunEnding::PageUnanswered:  // it went silent, or reset into its boot software
    case RunEnding::PortFailure:     // the line or the adapter failed under the transfer
        return true;
    case RunEnding::None:
    case RunEnding::Done:
    case RunEnding::BadFileName:
    case RunEnding::NoSuchFile:
    case RunEnding::InvalidFile:
    case RunEnding::ChecksumStop:   // the image in memory: the same would be sent again
    case RunEnding::NotProgrammed:  // the device took every page and refused to program some
    case RunEnding::NoPort:
    case RunEnding::NoAnswer:
    case RunEnding::PortUnavailable:
    case RunEnding::Fault:  // a failure of no known kind: for a person to look at
        return false;
    }
    return false;
}

}  // namespace quillon
