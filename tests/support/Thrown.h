#pragma once
// The text of the port error a call threw, for tests of the ports.
#include <string>

#include "platform/PortError.h"

namespace quillon::test {

// What a failing call threw, or "" when it did not throw.
template <typename Call>
std::string Thrown(Call call)
{
    try {
        call();
    } catch (const PortError& error) {
        return error.what();
    }
    return {};
}

}  // namespace quillon::test
