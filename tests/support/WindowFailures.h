#pragma once
// The devices that fail in the middle of a transfer, for the windows' end-to-end tests on
// each system: the window ends the run in the ERROR picture, the lamp lit if nothing
// answered the page written last, after the page time-out it was given and well before the
// default one (or, after a hang-up, once its error box is closed), and a click on ERROR
// starts a new search.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillon::test {

struct WindowFailure {
    const char* name;
    std::vector<std::string> device;  // quillon-devsim's fault
    int page;                         // the page the device fails at
    bool box;                         // the failure is shown in an error box first
    std::optional<bool> lampLit;      // lit from the page written last, if no answer began since
};

inline void PrintTo(const WindowFailure& c, std::ostream* os)
{
    *os << c.name;
}

inline const WindowFailure kWindowFailures[] = {
    {"an error reply", {"--error-at", "7"}, 7, false, false},
    {"a device that stops answering", {"--mute-after", "7"}, 8, false, true},
    // Whether page 8 went out before the line went down is a matter of moments.
    {"a hang-up", {"--hangup-after", "7"}, 7, true, std::nullopt},
};

// The page time-out a failure's run is given: a hang-up is told at once, so its time-out is
// long, and "at once" and "at the time-out" lie far apart.
inline long long FailureTimeoutMs(const WindowFailure& c, long long shortTimeoutMs)
{
    return c.box ? 20000 : shortTimeoutMs;
}
inline constexpr long long kDefaultPageTimeoutMs = 10000;

}  // namespace quillon::test
