// Which ends of an upgrade are worth another attempt (--attempts): those that may pass.
#include <gtest/gtest.h>

#include <map>

#include "flash/TryAgain.h"

namespace quillon::test {
namespace {

TEST(TryAgain, AFailureThatMayPassIsWorthAnotherAttemptAndNoOtherEnding)
{
    const std::map<RunEnding, bool> worth{
        {RunEnding::PageUnanswered, true},  // silent, or reset into its boot software
        {RunEnding::PageRefused, true},     // an error reply, and the page never taken
        {RunEnding::PortFailure, true},     // the line or the adapter failed
        {RunEnding::NotProgrammed, false},  // "N": the device refuses to program it
        {RunEnding::BadFileName, false},    // the file: the same again
        {RunEnding::NoSuchFile, false},    {RunEnding::InvalidFile, false},
        {RunEnding::ChecksumStop, false},  {RunEnding::NoPort, false},  // no device found
        {RunEnding::NoAnswer, false},      {RunEnding::PortUnavailable, false},
        {RunEnding::Done, false},          {RunEnding::Fault, false},  // of no known kind: for a person
        {RunEnding::None, false},                                      // interrupted, or refused for its boot software
    };
    for (RunEnding ending : kRunEndings) {
        ASSERT_TRUE(worth.contains(ending)) << "value " << static_cast<int>(ending) << " is missing from this table";
        EXPECT_EQ(WorthAnotherAttempt(ending), worth.at(ending)) << "value " << static_cast<int>(ending);
    }
}

}  // namespace
}  // namespace quillon::test
