// quillon-flash's exit status and the record's outcome come from the logic's value for
// how a run ended, never from a text: every value but "not ended" has its status.
#include <gtest/gtest.h>

#include <map>

#include "app/RunEnding.h"
#include "flash/ExitStatus.h"

namespace quillon::test {
namespace {

// Walks through kRunEndings and checks the exit status and the outcome text of each ending against
// a table. ExitStatusOf gives the status, which OutcomeName then takes together with the ending.
// RunEnding::None must have no status and is left out of the table.
TEST(ExitStatus, EveryWayARunEndsHasItsStatusAndOutcome)
{
    struct Expected {
        int status;
        const char* outcome;
    };
    // Several endings share a status, and the outcome can still tell them apart: PageRefused and
    // PageUnanswered both give kExitDeviceRefused, but only the second is
    // "device-stopped-answering".
    const std::map<RunEnding, Expected> expected{
        {RunEnding::Done, {kExitDone, "done"}},
        {RunEnding::BadFileName, {kExitFileError, "file-error"}},
        {RunEnding::NoSuchFile, {kExitFileError, "file-error"}},
        {RunEnding::InvalidFile, {kExitFileError, "file-error"}},
        {RunEnding::ChecksumStop, {kExitFileError, "file-error"}},
        {RunEnding::NoPort, {kExitNoPort, "no-port"}},
        {RunEnding::PortUnavailable, {kExitNoPort, "no-port"}},
        {RunEnding::NoAnswer, {kExitNoDevice, "no-device"}},
        {RunEnding::PageRefused, {kExitDeviceRefused, "device-refused"}},
        {RunEnding::PageUnanswered, {kExitDeviceRefused, "device-stopped-answering"}},
        {RunEnding::NotProgrammed, {kExitDeviceRefused, "device-refused"}},
        {RunEnding::PortFailure, {kExitPortFailed, "port-failed"}},
        {RunEnding::Fault, {kExitFailed, "failed"}},
    };
    // Looping over the endings and not over the table makes an ending without a row fail.
    for (RunEnding ending : kRunEndings) {
        const auto status = ExitStatusOf(ending);
        if (ending == RunEnding::None) {
            EXPECT_FALSE(status) << "a run not ended has no status";
            continue;
        }
        // These two checks stop the test before an empty status is dereferenced or at() throws for
        // a missing row.
        ASSERT_TRUE(status) << "value " << static_cast<int>(ending) << " has no exit status";
        ASSERT_TRUE(expected.contains(ending)) << "value " << static_cast<int>(ending) << " is missing from this table";
        EXPECT_EQ(*status, expected.at(ending).status) << "value " << static_cast<int>(ending);
        EXPECT_EQ(OutcomeName(*status, ending), expected.at(ending).outcome) << "value " << static_cast<int>(ending);
    }
}

}  // namespace
}  // namespace quillon::test
