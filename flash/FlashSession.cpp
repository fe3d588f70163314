#include "flash/FlashSession.h"

namespace quillon {

namespace {
// The pause between one device's result (or one probe of a station's watch) and what
// comes next.
constexpr unsigned kNextPauseMs = 500;
// How often a station looks whether the port of the device it awaits is still the same,
// between the probes (which take seconds): a board swapped in a moment is a new board.
constexpr unsigned kPresenceMs = 200;
}  // namespace

FlashSession::FlashSession(std::vector<Platform*> machines, const RunSettings& settings, ConsoleReport& report,
                           UpgradeRun::Clock clock, std::function<void(int)> finished, bool repeat)
    : settings_(settings),
      report_(report),
      clock_(std::move(clock)),
      finishedCallback_(std::move(finished)),
      repeat_(repeat)
{
    for (Platform* machine : machines) {
        auto slot = std::make_unique<Slot>();
        slot->Machine = machine;
        slot->Order = slots_.size();
        slot->Next = machine->NewTimer();
        slot->Next->SetInterval(kNextPauseMs);
        slot->Next->OnTimer = [this, raw = slot.get()] {
            raw->Next->SetEnabled(false);
            if (raw->Awaiting.empty())
                StartRun(*raw);
            else
                StartWatch(*raw);
        };
        slot->Presence = machine->NewTimer();
        slot->Presence->SetInterval(kPresenceMs);
        slot->Presence->OnTimer = [this, raw = slot.get()] { LookAtPort(*raw); };
        slots_.push_back(std::move(slot));
    }
}

FlashSession::~FlashSession()
{
    for (const auto& slot : slots_) {
        slot->Next->OnTimer = nullptr;
        slot->Presence->OnTimer = nullptr;
        if (slot->Run) report_.Forget(*slot->Run);
    }
}

void FlashSession::Start()
{
    for (const auto& slot : slots_) StartRun(*slot);
}

void FlashSession::StartRun(Slot& slot)
{
    if (finished_) return;
    slot.Watch.reset();
    if (slot.Run) report_.Forget(*slot.Run);
    // A fresh instance of the logic for each device: whatever the last run left behind (a
    // transfer stopped by the time-out, a port held open) is gone with it.
    slot.Run.reset();
    slot.Run = std::make_unique<UpgradeRun>(*slot.Machine, settings_, *this, clock_);
    report_.Follow(*slot.Run, slot.Order);
    if (watcher_) watcher_->Follow(*slot.Run, slot.Order);
    slot.Run->Start();
}

void FlashSession::StartWatch(Slot& slot)
{
    if (finished_) return;
    if (slot.Run) report_.Forget(*slot.Run);
    slot.Run.reset();
    // One pass that probes the device's port alone and ends as soon as the device answers.
    RunSettings watch = settings_;
    watch.ProbeOnly = true;
    watch.OnlyPorts = {slot.Awaiting};
    watch.WaitSeconds = 0;
    watch.Advice = {};
    slot.Watch.reset();
    slot.Watch = std::make_unique<UpgradeRun>(*slot.Machine, std::move(watch), *this, clock_);
    slot.Watch->Start();
}

void FlashSession::Gone(Slot& slot)
{
    slot.Presence->SetEnabled(false);
    if (slot.Watch) slot.Watch->Stop();
    slot.Awaiting.clear();
    slot.AwaitingDevice.clear();
    slot.Next->SetEnabled(false);
    slot.Next->SetEnabled(true);
}

void FlashSession::LookAtPort(Slot& slot)
{
    if (finished_ || slot.Awaiting.empty() || !settings_.DeviceOf) {
        slot.Presence->SetEnabled(false);
        return;
    }
    if (settings_.DeviceOf(slot.Awaiting) != slot.AwaitingDevice) Gone(slot);
}

FlashSession::Slot* FlashSession::SlotOf(const UpgradeRun& run, bool& watch)
{
    for (const auto& slot : slots_) {
        if (slot->Run.get() == &run) {
            watch = false;
            return slot.get();
        }
        if (slot->Watch.get() == &run) {
            watch = true;
            return slot.get();
        }
    }
    return nullptr;
}

bool FlashSession::Told(const UpgradeRun& run)
{
    bool watch = false;
    return SlotOf(run, watch) && !watch;
}

void FlashSession::Search(const UpgradeRun& run, const SearchStep& step)
{
    if (!Told(run)) return;
    report_.Search(run, step);
    if (watcher_) watcher_->Search(run, step);
}

void FlashSession::Found(const UpgradeRun& run)
{
    if (!Told(run)) return;
    report_.Found(run);
    if (watcher_) watcher_->Found(run);
}

void FlashSession::WindowText(const UpgradeRun& run, const std::string& text)
{
    if (!Told(run)) return;
    report_.WindowText(run, text);
    if (watcher_) watcher_->WindowText(run, text);
}

void FlashSession::Detail(const UpgradeRun& run, const std::string& text)
{
    if (!Told(run)) return;
    report_.Detail(run, text);
    if (watcher_) watcher_->Detail(run, text);
}

void FlashSession::PageSent(const UpgradeRun& run)
{
    if (!Told(run)) return;
    report_.PageSent(run);
    if (watcher_) watcher_->PageSent(run);
}

void FlashSession::PageWaiting(const UpgradeRun& run)
{
    if (!Told(run)) return;
    report_.PageWaiting(run);
    if (watcher_) watcher_->PageWaiting(run);
}

void FlashSession::ErrorReply(const UpgradeRun& run, const std::string& text)
{
    if (!Told(run)) return;
    report_.ErrorReply(run, text);
    if (watcher_) watcher_->ErrorReply(run, text);
}

int FlashSession::ExitStatus() const
{
    if (repeat_) return failed_ > 0 ? kExitFailed : interrupted_ > 0 ? kExitInterrupted : kExitDone;
    for (const auto& slot : slots_) {
        if (!slot->Run || !slot->Run->Ended()) return kExitFailed;
        if (slot->Run->Result().Status != kExitDone) return slot->Run->Result().Status;
    }
    return kExitDone;
}

void FlashSession::Ended(const UpgradeRun& run)
{
    bool watch = false;
    Slot* slot = SlotOf(run, watch);
    if (watch) {
        if (interrupting_ || finished_ || slot->Awaiting.empty()) return;
        // A device that still answers is still there: look again after a pause. One that
        // does not (or whose port is gone) has been taken away: search for the next.
        if (run.Result().Status == kExitDone)
            slot->Next->SetEnabled(true);
        else
            Gone(*slot);
        return;
    }
    report_.Ended(run);
    if (!slot) return;
    if (watcher_) watcher_->Ended(run);

    const RunResult& result = run.Result();
    if (repeat_ && result.DeviceAnswered) {
        std::size_t& count = result.Status == kExitInterrupted ? interrupted_
                             : result.Status == kExitDone      ? upgraded_
                                                               : failed_;
        ++count;
    }
    if (interrupting_) return;
    // With --repeat the station goes on once the device is gone, unless the wait for one
    // has passed without any.
    if (repeat_ && result.DeviceAnswered) {
        slot->AwaitingDevice = settings_.DeviceOf ? settings_.DeviceOf(result.Port) : std::string();
        if (settings_.DeviceOf && slot->AwaitingDevice.empty()) {
            Gone(*slot);  // its port went with it
        } else {
            slot->Awaiting = result.Port;
            report_.AwaitRemoval(slot->Order, result.Port);
            if (watcher_) watcher_->AwaitRemoval(slot->Order, result.Port);
            slot->Next->SetEnabled(true);
            slot->Presence->SetEnabled(static_cast<bool>(settings_.DeviceOf));
        }
    } else {
        slot->Over = true;
    }

    for (const auto& each : slots_)
        if (!each->Over) return;
    Finish(ExitStatus());
}

void FlashSession::Interrupt()
{
    if (finished_) return;
    interrupting_ = true;
    // An upgrade cut short ends with its record; a station's search for the next device
    // or its watch for the last one to go just stops.
    for (const auto& slot : slots_) {
        slot->Next->SetEnabled(false);
        slot->Presence->SetEnabled(false);
        if (slot->Watch && !slot->Watch->Ended()) slot->Watch->Stop();
        if (!slot->Run || slot->Run->Ended()) continue;
        if (repeat_ && slot->Run->Phase() == RunPhase::Searching)
            slot->Run->Stop();
        else
            slot->Run->Interrupt();
    }
    Finish(repeat_ ? ExitStatus() : kExitInterrupted);
}

void FlashSession::Finish(int status)
{
    if (finished_) return;
    finished_ = true;
    for (const auto& slot : slots_) {
        slot->Next->SetEnabled(false);
        slot->Presence->SetEnabled(false);
    }
    if (repeat_) report_.Summary(upgraded_, failed_, interrupted_);
    if (finishedCallback_) finishedCallback_(status);
}

}  // namespace quillon
