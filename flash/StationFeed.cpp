/*
 * Passes what a run reports on to the station's model, addressed by tile number. Follow enters the
 * run in a map keyed by its address, and the later callbacks find their tile there; a run that is
 * not in the map is passed over without an error. The record text and the board's identity come
 * from the two functions given at construction.
 */
#include "flash/StationFeed.h"

#include <nlohmann/json.hpp>

namespace quillon {

StationFeed::StationFeed(station::StationModel& model, RecordText record, IdentityOf identity)
    : model_(model), record_(std::move(record)), identity_(std::move(identity))
{
}

std::optional<std::size_t> StationFeed::TileOf(const UpgradeRun& run) const
{
    const auto found = tiles_.find(&run);
    return found == tiles_.end() ? std::nullopt : std::optional(found->second);
}

void StationFeed::Follow(const UpgradeRun& run, std::size_t order)
{
    // The slot's run before this one is over (and may be gone).
    std::erase_if(tiles_, [order](const auto& entry) { return entry.second == order; });
    // The address serves as a key and is not read through, so an old entry does no harm once its
    // run is gone.
    tiles_[&run] = order;
    model_.RunStarted(order);
}

void StationFeed::AwaitRemoval(std::size_t order, const std::string&)
{
    model_.AwaitRemoval(order);
}

void StationFeed::Search(const UpgradeRun& run, const SearchStep& step)
{
    const auto tile = TileOf(run);
    if (!tile) return;
    switch (step.What) {
    case SearchStep::Kind::Listed:
        model_.Searching(*tile, step.Ports);
        break;
    case SearchStep::Kind::Probing:
        // Probing names a single port, the front one; front() on an empty list would be undefined.
        if (!step.Ports.empty())
            model_.Probing(*tile, step.Ports.front(),
                           identity_ ? identity_(step.Ports.front(), false) : station::PortIdentity{});
        break;
    case SearchStep::Kind::PassFailed:
    case SearchStep::Kind::Waiting:
        break;
    }
}

void StationFeed::Found(const UpgradeRun& run)
{
    const auto tile = TileOf(run);
    if (!tile) return;
    model_.Found(*tile, run.Port(), run.BootVersion(),
                 identity_ ? identity_(run.Port(), true) : station::PortIdentity{});
}

void StationFeed::PageSent(const UpgradeRun& run)
{
    const auto tile = TileOf(run);
    if (!tile) return;
    const RunFigures figures = run.Figures();
    model_.PageSent(*tile, figures.PagesSent, figures.Pages);
}

void StationFeed::PageWaiting(const UpgradeRun& run)
{
    const auto tile = TileOf(run);
    const auto wait = run.WaitingPage();
    // WaitingPage is empty unless a page is overdue, so a late call changes nothing on the page.
    if (tile && wait) model_.PageOverdue(*tile, wait->Page, wait->Seconds);
}

void StationFeed::ErrorReply(const UpgradeRun& run, const std::string& text)
{
    if (const auto tile = TileOf(run)) model_.ErrorReply(*tile, text);
}

void StationFeed::Ended(const UpgradeRun& run)
{
    const auto tile = TileOf(run);
    if (!tile || !record_) return;
    // With exceptions off, text that is no JSON comes back as a discarded value; the tile then
    // still ends, with an empty object as its record.
    nlohmann::json record = nlohmann::json::parse(record_(run), nullptr, false);
    if (record.is_discarded()) record = nlohmann::json::object();
    model_.Ended(*tile, record);
    tiles_.erase(&run);
}

}  // namespace quillon
