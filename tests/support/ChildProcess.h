#pragma once
// Runs a program to its end for end-to-end tests, with what it printed and its exit
// status; a program still running at the time-out is killed.
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

struct ProcessResult {
    std::optional<int> ExitStatus;  // nothing when it had to be killed or did not start
    std::string Out;
    std::string Err;
    long long ElapsedMs = 0;
    double CpuSeconds = 0;  // user and system time of the program
};

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& arguments, int timeoutMs);

}  // namespace quillon::test
