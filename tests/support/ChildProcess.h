#pragma once
// Runs a program to its end for end-to-end tests, with what it printed and its exit
// status; a program still running at the time-out is killed.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/Patience.h"

namespace quillon::test {

struct ProcessResult {
    std::optional<int> ExitStatus;  // nothing when it had to be killed or did not start
    std::string Out;
    std::string Err;
    long long ElapsedMs = 0;
    double CpuSeconds = 0;  // user and system time of the program
};

// Milliseconds on the monotonic clock.
long long MonotonicMs();

// Starts the program with its stdout and stderr on the given descriptors (-1: inherited);
// returns its process id, or -1 when it could not be started.
pid_t StartProcess(const std::string& binary, const std::vector<std::string>& arguments, int out, int err);

// The exit status of a started child (128 + signal number when killed by a signal), or
// nothing when it has not ended within the time-out (0: look once).
std::optional<int> WaitForChild(pid_t pid, int timeoutMs);

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& arguments, int timeoutMs);

// As RunProcess, with stdout on a pseudo-terminal of `columns` columns (raw: what the
// program writes arrives unchanged), as when a user runs it in a terminal.
ProcessResult RunProcessOnTerminal(const std::string& binary, const std::vector<std::string>& arguments, int timeoutMs,
                                   unsigned short columns = 100);

}  // namespace quillon::test
