#pragma once
#include <ostream>
#include <string>

namespace quillon {

// Loads the file as an upgrade would and prints the text of every page that would be
// sent, one per line, then a summary on `err`. Returns the exit status: kExitDone when every
// page could be sent, kExitFileError when the file is refused.
int RunDryRun(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace quillon
