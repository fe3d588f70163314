// What the serial port adds to a refused opening: the programs that hold the port, named,
// or that this user may not use it; never both, never a guess between them.
#include <gtest/gtest.h>

#include "platform/PortRefusal.h"

namespace quillon::test {
namespace {

TEST(PortRefusal, AHeldPortNamesItsHoldersAndAForbiddenOneSaysSo)
{
    const struct {
        PortRefusal refusal;
        const char* hint;
    } cases[] = {
        {{true, {"minicom (pid 4711)"}}, " - the port is held by another program: minicom (pid 4711); close it first"},
        {{true, {"minicom (pid 4711)", "screen (pid 12)"}},
         " - the port is held by another program: minicom (pid 4711), screen (pid 12); close it first"},
        {{true, {}}, " - the port is held by another program (perhaps of another user); close it first"},
        {{false, {}},
         " - this user may not be allowed to use serial ports (usually granted by membership of the dialout group)"},
        {{false, {"minicom (pid 4711)"}},
         " - this user may not be allowed to use serial ports (usually granted by membership of the dialout group)"},
    };
    for (const auto& c : cases) EXPECT_EQ(RefusalHint(c.refusal), c.hint);
}

}  // namespace
}  // namespace quillon::test
