// The program's arguments on POSIX (platform/ConsoleHost.h): as the system passes them.
// The shell gives them in the locale's encoding, UTF-8 on a system of today; a name in
// another one stays the bytes that name the file, so that the file still opens (the
// record's JSON writer replaces what is no UTF-8 when it prints it).
#include <string>
#include <vector>

#include "platform/ConsoleHost.h"

namespace quillon {

std::vector<std::string> ProgramArguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quillon
