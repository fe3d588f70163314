#pragma once
// The session's runs told to the station's page: each run's search, transfer and end, as
// UpgradeRun words them, put into the page's model (station/StationModel.h) on the
// slot's tile; the end with the run's record as --json writes it.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "flash/FlashSession.h"
#include "station/StationModel.h"

namespace quillon {

class StationFeed : public SessionWatcher {
public:
    using RecordText = std::function<std::string(const UpgradeRun&)>;  // the run's JSON record
    // What the platform knows of the board behind a port: `found` once the device has
    // answered there (a look worth more than one at each probe).
    using IdentityOf = std::function<station::PortIdentity(const std::string& port, bool found)>;

    StationFeed(station::StationModel& model, RecordText record, IdentityOf identity);

    void Follow(const UpgradeRun& run, std::size_t order) override;
    void AwaitRemoval(std::size_t order, const std::string& port) override;
    void Search(const UpgradeRun& run, const SearchStep& step) override;
    void Found(const UpgradeRun& run) override;
    void WindowText(const UpgradeRun&, const std::string&) override {}
    void Detail(const UpgradeRun&, const std::string&) override {}
    void PageSent(const UpgradeRun& run) override;
    void PageWaiting(const UpgradeRun& run) override;
    void ErrorReply(const UpgradeRun& run, const std::string& text) override;
    void Ended(const UpgradeRun& run) override;

private:
    std::optional<std::size_t> TileOf(const UpgradeRun& run) const;

    station::StationModel& model_;
    RecordText record_;
    IdentityOf identity_;
    std::map<const UpgradeRun*, std::size_t> tiles_;  // each slot's run under way, and its slot
};

}  // namespace quillon
