#pragma once
// How many devices a station has upgraded, failed and had interrupted, counted as the
// station counts them while it runs: a device once, by the result of its last attempt.
// From the records of its log too, so that a station started again carries on.
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace quillon {

struct StationTotals {
    std::size_t Upgraded = 0;
    std::size_t Failed = 0;
    std::size_t Interrupted = 0;

    std::size_t Devices() const { return Upgraded + Failed + Interrupted; }
    // A device's last attempt ended with this exit status.
    void Count(int status);
    StationTotals& operator+=(const StationTotals& other);
};

// The devices the records tell of: each record that is its device's result ("final"),
// and each attempt after which another was to follow but none did (the station stopped or
// lost its power between the two: the next record on its port is another device's).
StationTotals TotalsOf(const std::vector<nlohmann::json>& records);

}  // namespace quillon
