#pragma once
// The exit statuses of quillon-flash: one for each way a run can end, so that a script
// or a production line can tell what to do next without reading the text.
#include <optional>
#include <string_view>

#include "app/RunEnding.h"

namespace quillon {

enum ExitStatus : int {
    kExitDone = 0,           // the device took the whole image and the finish command was sent
    kExitFailed = 1,         // any other failure; with --repeat, at least one device failed
    kExitUsage = 2,          // the command line could not be understood
    kExitFileError = 3,      // the HEX file is misnamed, missing or invalid: nothing was sent
    kExitNoPort = 4,         // no serial port was found, or the port cannot be opened
    kExitNoDevice = 5,       // no device answered the probe
    kExitDeviceRefused = 6,  // the device refused a page or stopped answering (the page time-out)
    kExitPortFailed = 7,     // the port failed or the device went away during the upgrade
    kExitWrongBoot = 8,      // the device's boot software is not the version --expect-boot names: only probed
    kExitLogFailed = 9,      // the station's log (--log) could not be written: no more boards were taken
    kExitInterrupted = 130,  // stopped by SIGINT or SIGTERM (128 + SIGINT)
};

// The status of a run that ended as the logic says; nothing for a run not ended.
std::optional<int> ExitStatusOf(RunEnding ending);

// One word for how a run ended, for the JSON record: "done", "file-error", ...; from the
// status, and for status 6 from the logic's ending: a device that stopped answering a page
// ("device-stopped-answering") is told from one that answered without taking it
// ("device-refused").
std::string_view OutcomeName(int status, RunEnding ending = RunEnding::None);

}  // namespace quillon
