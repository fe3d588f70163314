// quillon-flash's exit status comes from the logic's value for how a run ended, never
// from a text: every value but "not ended" has its status.
#include <gtest/gtest.h>

#include <map>

#include "app/RunEnding.h"
#include "flash/ExitStatus.h"

namespace quillon::test {
namespace {

TEST(ExitStatus, EveryWayARunEndsHasItsStatus)
{
    const std::map<RunEnding, int> expected{
        {RunEnding::Done, kExitDone},
        {RunEnding::BadFileName, kExitFileError},
        {RunEnding::NoSuchFile, kExitFileError},
        {RunEnding::InvalidFile, kExitFileError},
        {RunEnding::ChecksumStop, kExitFileError},
        {RunEnding::NoPort, kExitNoPort},
        {RunEnding::PortUnavailable, kExitNoPort},
        {RunEnding::NoAnswer, kExitNoDevice},
        {RunEnding::PageRefused, kExitDeviceRefused},
        {RunEnding::PageUnanswered, kExitDeviceRefused},
        {RunEnding::PortFailure, kExitPortFailed},
        {RunEnding::Fault, kExitFailed},
    };
    for (RunEnding ending : kRunEndings) {
        const auto status = ExitStatusOf(ending);
        if (ending == RunEnding::None) {
            EXPECT_FALSE(status) << "a run not ended has no status";
            continue;
        }
        ASSERT_TRUE(status) << "value " << static_cast<int>(ending) << " has no exit status";
        ASSERT_TRUE(expected.contains(ending)) << "value " << static_cast<int>(ending) << " is missing from this table";
        EXPECT_EQ(*status, expected.at(ending)) << "value " << static_cast<int>(ending);
    }
}

}  // namespace
}  // namespace quillon::test
