#pragma once
// The exit statuses of quillon-flash.

namespace quillon {

enum ExitStatus : int {
    kExitDone = 0,    // the DONE/NEW picture; for a dry run, every page could be sent
    kExitFailed = 1,  // the ERROR picture, no port, no response, a file error, a port error
    kExitUsage = 2,   // the command line could not be understood
};

}  // namespace quillon
