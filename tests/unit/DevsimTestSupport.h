#pragma once
// Helpers shared by the tests of the simulated device: page frames as the tool writes
// them (tests/support/PageText.h builds their text), and the device's options from a
// command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/PageText.h"
#include "tools/devsim/Options.h"

namespace quillon::test {

// "X", the page text, "Y".
inline std::string FrameOf(unsigned address, unsigned seed = 1)
{
    return "X" + PageTextFor(address, PatternPage(seed)) + "Y";
}

// The options of a command line (without the program's name) that must be accepted.
inline devsim::DevsimOptions OptionsOf(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"quillon-devsim"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const devsim::ParsedCommandLine parsed = devsim::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(parsed.Options) << parsed.Error;
    return parsed.Options.value_or(devsim::DevsimOptions{});
}

}  // namespace quillon::test
