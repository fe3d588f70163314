/*
 * Pending events live in two maps that must change together: one ordered by moment and then id, so
 * its first entry is the next to run, and one from id to moment, so that a cancel can find its
 * entry. AdvanceTo and RunUntil both step through RunNextDueBy, which moves the clock to each
 * event's moment.
 */
#include "tests/support/VirtualClock.h"

namespace quillon::test {

VirtualClock::EventId VirtualClock::Schedule(Ms at, std::function<void()> action)
{
    const EventId id = nextId_++;
    if (at < now_) at = now_;
    events_.emplace(std::make_pair(at, id), std::move(action));
    due_.emplace(id, at);
    return id;
}

void VirtualClock::Cancel(EventId id)
{
    auto found = due_.find(id);
    if (found == due_.end()) return;
    events_.erase({found->second, id});
    due_.erase(found);
}

bool VirtualClock::RunNextDueBy(Ms moment)
{
    if (events_.empty()) return false;
    auto first = events_.begin();
    if (first->first.first > moment) return false;
    now_ = first->first.first;
    // The event leaves both maps before its action runs, so the action may itself schedule or
    // cancel events.
    auto action = std::move(first->second);
    due_.erase(first->first.second);
    events_.erase(first);
    action();
    return true;
}

void VirtualClock::AdvanceTo(Ms moment)
{
    while (RunNextDueBy(moment)) {
    }
    if (moment > now_) now_ = moment;
}

bool VirtualClock::RunUntil(const std::function<bool()>& condition, Ms limit)
{
    if (condition()) return true;
    while (RunNextDueBy(limit)) {
        if (condition()) return true;
    }
    return condition();
}

}  // namespace quillon::test
