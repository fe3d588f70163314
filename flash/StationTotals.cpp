/*
 * Counts devices rather than attempts, from exit statuses as they come or from a log's records.
 * TotalsOf goes through the records in order and holds an attempt that was not final until the
 * next record on its port shows whether it was followed up.
 */
#include "flash/StationTotals.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "flash/ExitStatus.h"

namespace quillon {

void StationTotals::Count(int status)
{
    // The conditional picks the counter itself; a status that is neither done nor interrupted
    // counts as failed.
    ++(status == kExitDone ? Upgraded : status == kExitInterrupted ? Interrupted : Failed);
}

StationTotals& StationTotals::operator+=(const StationTotals& other)
{
    Upgraded += other.Upgraded;
    Failed += other.Failed;
    Interrupted += other.Interrupted;
    return *this;
}

StationTotals TotalsOf(const std::vector<nlohmann::json>& records)
{
    struct Attempt {
        long long Number = 1;
        int Status = kExitFailed;
    };
    StationTotals totals;
    std::map<std::string, Attempt> followed;  // by port: an attempt that another was to follow
    for (const nlohmann::json& record : records) {
        const auto port =
            record.contains("port") && record["port"].is_string() ? record["port"].get<std::string>() : std::string();
        const auto number = record.contains("attempt") && record["attempt"].is_number_integer()
                                ? record["attempt"].get<long long>()
                                : 1;
        const int status = record.contains("exit_status") && record["exit_status"].is_number_integer()
                               ? record["exit_status"].get<int>()
                               : kExitFailed;
        // A missing or mistyped field falls back to a plain failed result: attempt 1, failed,
        // final.
        const bool final = !record.contains("final") || !record["final"].is_boolean() || record["final"].get<bool>();
        if (const auto before = followed.find(port); before != followed.end()) {
            // Not its next attempt: that device got none.
            if (number != before->second.Number + 1) totals.Count(before->second.Status);
            // Attempt 1 held, then attempt 2: the numbers follow on, so the device counts once, by
            // the later record. Attempt 1 again instead: the held one was counted above, as
            // another device.
            followed.erase(before);
        }
        if (final)
            totals.Count(status);
        else
            followed[port] = {number, status};
    }
    for (const auto& [port, attempt] : followed) totals.Count(attempt.Status);
    return totals;
}

}  // namespace quillon
