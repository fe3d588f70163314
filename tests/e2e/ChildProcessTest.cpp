// The tests' way of running a program: its output and its status are taken once it has
// ended, though a process it started holds its output open (under Wine, the desktop
// process that the first program to need it starts, with that program's output as its
// own, lives as long as any window of the prefix).
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

TEST(ChildProcess, ARunEndsWithTheProgramThoughAProcessItStartedHoldsItsOutput)
{
    TempFolder folder{"quillon-child-process"};
    const std::string pidFile = folder.Path("left.pid");
    const ProcessResult run = RunProcess(
        "/bin/sh", {"-c", "echo said; echo told >&2; sleep 600 & echo $! > " + pidFile + "; exit 3"}, kPatienceMs);
    EXPECT_EQ(run.ExitStatus, 3) << "the run waited for the process the program left behind";
    EXPECT_EQ(run.Out, "said\n");
    EXPECT_EQ(run.Err, "told\n");
    // The process left behind is the test's to end.
    const std::string left = ReadFile(pidFile);
    if (!left.empty()) kill(static_cast<pid_t>(std::stol(left)), SIGKILL);
}

}  // namespace
}  // namespace quillon::test
