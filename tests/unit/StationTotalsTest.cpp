// A station's totals from its log's records, as the station counts its devices while it
// runs: each device once, by its last attempt, also when the station stopped between two.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "flash/ExitStatus.h"
#include "flash/StationTotals.h"

namespace quillon::test {
namespace {

// Holds the four fields the rows vary. The defaults describe a device that needed one attempt, so
// only rows about repeated attempts give the last two.
nlohmann::json Record(const char* port, int status, int attempt = 1, bool final = true)
{
    return {{"port", port}, {"exit_status", status}, {"attempt", attempt}, {"final", final}};
}

TEST(StationTotals, EachDeviceCountsOnceByItsLastAttempt)
{
    // An attempt that is not final stays open until its port's next record. Attempt 2 replaces it,
    // so refused then done gives {1, 0, 0}. Attempt 1 means a new device, so the open one counts
    // as failed, giving {1, 1, 0}. An open attempt with nothing after it counts as failed too.
    // Ports are followed separately: B's record between A's two attempts does not close A's. A
    // record without attempt fields is a device of its own.
    const struct {
        const char* what;
        std::vector<nlohmann::json> records;
        // Given in the order upgraded, failed, interrupted.
        StationTotals totals;
    } cases[] = {
        {"no record", {}, {}},
        {"one of each",
         {Record("A", kExitDone), Record("A", kExitDeviceRefused), Record("A", kExitInterrupted)},
         {1, 1, 1}},
        {"another attempt done", {Record("A", kExitDeviceRefused, 1, false), Record("A", kExitDone, 2)}, {1, 0, 0}},
        {"three attempts failed",
         {Record("A", kExitPortFailed, 1, false), Record("A", kExitDeviceRefused, 2, false),
          Record("A", kExitDeviceRefused, 3)},
         {0, 1, 0}},
        {"stopped before another attempt", {Record("A", kExitDeviceRefused, 1, false)}, {0, 1, 0}},
        {"stopped before another attempt, then the next device",
         {Record("A", kExitDeviceRefused, 1, false), Record("A", kExitDone, 1)},
         {1, 1, 0}},
        {"a gang's attempts between each other's",
         {Record("A", kExitDeviceRefused, 1, false), Record("B", kExitDone), Record("A", kExitDone, 2)},
         {2, 0, 0}},
        {"refused for its boot software", {Record("A", kExitWrongBoot)}, {0, 1, 0}},
        {"records without attempts (an earlier version's)",
         {{{"port", "A"}, {"exit_status", 0}}, {{"port", "A"}, {"exit_status", 6}}},
         {1, 1, 0}},
    };
    for (const auto& c : cases) {
        const StationTotals totals = TotalsOf(c.records);
        EXPECT_EQ(totals.Upgraded, c.totals.Upgraded) << c.what;
        EXPECT_EQ(totals.Failed, c.totals.Failed) << c.what;
        EXPECT_EQ(totals.Interrupted, c.totals.Interrupted) << c.what;
    }
}

}  // namespace
}  // namespace quillon::test
