#pragma once
// End-to-end helpers for the Windows build's programs, run under Wine by the Linux side
// of a test: a terminal (the simulated device's pseudo-terminal) mapped to a free COM port
// of the build's Wine prefix, and a Windows program run to its end under scripts/wine-run
// (the machine's serial devices hidden, the prefix made once), with its output and exit
// status. Plain POSIX, as the rest of the end-to-end support.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace quillon::test {

// Where Wine runs the Windows build's programs: scripts/wine-run and the build's prefix.
// Every program of the prefix runs on the prefix's own X display (WineDisplay).
struct WineSetup {
    std::string Script;  // the checkout's scripts/wine-run
    std::string Prefix;  // build-windows/wine
};

// The prefix's X display, ":3", on which its window programs show their windows; empty
// when it could not be made.
std::string WineDisplay(const WineSetup& wine);

// The terminal mapped to a free COM port (COM50 up) for as long as this object lives.
class WindowsComPort {
public:
    WindowsComPort(const WineSetup& wine, const std::string& terminalPath);
    ~WindowsComPort();
    WindowsComPort(const WindowsComPort&) = delete;
    WindowsComPort& operator=(const WindowsComPort&) = delete;

    // "COM53"; empty when no port could be mapped (Error says why).
    const std::string& Name() const { return name_; }
    const std::string& Error() const { return error_; }

private:
    WineSetup wine_;
    std::string name_;
    std::string error_;
};

// The Windows program run under Wine with the arguments, to its end or the time-out;
// `listedPorts` (mapped COM ports) are listed for the run where Windows lists the
// machine's ports, so that a search of every port finds them.
ProcessResult RunWindowsProgram(const WineSetup& wine, const std::string& program,
                                const std::vector<std::string>& arguments, int timeoutMs,
                                const std::vector<std::string>& listedPorts = {});

// The Windows program started under Wine in the folder, with the arguments and its output
// into the given descriptors; its process id (the program's own: stopping it stops the
// program), or -1.
pid_t StartWindowsProgram(const WineSetup& wine, const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder, int out, int err);

// A Linux path as a Windows program under Wine names it: /tmp/a.hex is Z:\tmp\a.hex.
std::string WindowsPath(const std::string& linuxPath);

}  // namespace quillon::test
