#pragma once
// Virtual time for tests: events are scheduled at moments in milliseconds and run,
// one at a time and in order of their moment (then of scheduling), when a test
// advances the clock. Nothing sleeps; a whole upgrade runs in milliseconds.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace quillon::test {

class VirtualClock {
public:
    using Ms = std::uint64_t;
    using EventId = std::uint64_t;

    Ms Now() const { return now_; }

    EventId Schedule(Ms at, std::function<void()> action);
    EventId ScheduleIn(Ms delay, std::function<void()> action) { return Schedule(now_ + delay, std::move(action)); }
    void Cancel(EventId id);

    // Runs every event due up to and including the moment; leaves the clock there.
    void AdvanceTo(Ms moment);
    void AdvanceBy(Ms duration) { AdvanceTo(now_ + duration); }
    // Runs events in order until the condition holds (checked after each event) or the
    // limit is reached; returns whether it holds. The clock stays at the last event run.
    bool RunUntil(const std::function<bool()>& condition, Ms limit);

private:
    bool RunNextDueBy(Ms moment);

    Ms now_ = 0;
    EventId nextId_ = 1;
    std::map<std::pair<Ms, EventId>, std::function<void()>> events_;
    std::map<EventId, Ms> due_;
};

}  // namespace quillon::test
