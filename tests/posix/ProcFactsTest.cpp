// What the POSIX platform reads of /proc and /sys: a file whose reading fails in the middle
// (a process's file in /proc whose process has ended since the file was opened) gives what
// could be read, and never ends the program that asked.
#include <gtest/gtest.h>

#include "platform/posix/ProcFacts.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

TEST(ProcFacts, AFileWhoseReadingFailsGivesWhatCouldBeRead)
{
    TempFolder folder("quillon-proc-facts");
    const std::string text(10000, 'x');  // more than one read's worth
    EXPECT_EQ(FileText(folder.Write("whole", text)), text);
    EXPECT_EQ(FileText(folder.Path("missing")), "");
    // A folder opens, and its every read fails (EISDIR), as a file of an ended process's
    // does (ESRCH).
    EXPECT_EQ(FileText(folder.Path().string()), "");
    EXPECT_NE(FileText("/proc/self/cmdline"), "");
}

}  // namespace
}  // namespace quillon::test
