#include "flash/FlashSession.h"

#include "flash/StationLog.h"
#include "flash/TryAgain.h"

namespace quillon {

namespace {
// The pause between one device's result (or one probe of a station's watch) and what
// comes next.
constexpr unsigned kNextPauseMs = 500;
// How often a station looks whether the port of the device it awaits is still the same,
// between the probes (which take seconds): a board swapped in a moment is a new board.
constexpr unsigned kPresenceMs = 200;
// How long another attempt searches the device's port: a device that has reset, or whose
// adapter the system is making anew, is given a few seconds to answer again.
constexpr double kAttemptSearchSeconds = 5;
}  // namespace

FlashSession::FlashSession(std::vector<Platform*> machines, const RunSettings& settings, ConsoleReport& report,
                           UpgradeRun::Clock clock, std::function<void(int)> finished, bool repeat,
                           StationKeeping keeping)
    : settings_(settings),
      report_(report),
      clock_(std::move(clock)),
      finishedCallback_(std::move(finished)),
      repeat_(repeat),
      keeping_(std::move(keeping))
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
    RunSettings settings = settings_;
    settings.Attempt = slot.Attempt;
    if (slot.Attempt > 1) {
        // Another attempt on the device that failed: from the probe, on its port alone.
        settings.OnlyPorts = {slot.AttemptPort};
        settings.WaitSeconds = kAttemptSearchSeconds;
    }
    slot.Run = std::make_unique<UpgradeRun>(*slot.Machine, std::move(settings), *this, clock_);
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
    watch.ExpectedBoot.clear();  // a device refused for its boot software is still there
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
    if (logFailed_) return kExitLogFailed;
    if (repeat_) return totals_.Failed > 0 ? kExitFailed : totals_.Interrupted > 0 ? kExitInterrupted : kExitDone;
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
    if (!slot) return report_.Ended(run);

    const RunResult& result = run.Result();
    // What device the port stands for as the run ends, before anything else takes time (the
    // log, the report): a board put on the fixture meanwhile is another.
    const std::string device =
        repeat_ && result.DeviceAnswered && settings_.DeviceOf ? settings_.DeviceOf(result.Port) : std::string();
    // The run was about a device: it answered, or this was another attempt on one.
    const bool aboutDevice = result.DeviceAnswered || result.Attempt > 1;
    bool again = aboutDevice && !interrupting_ && !logFailed_ && result.Attempt < result.Attempts &&
                 WorthAnotherAttempt(result.Ending);
    slot->Run->TryAgain(again);
    // On the disk before anything else happens, the next run's start among it.
    std::string logError;
    const bool failedBefore = logFailed_;
    const bool kept = !aboutDevice || Keep(run, logError);
    if (!kept && again) slot->Run->TryAgain(again = false);  // no attempt follows after all
    report_.Ended(run);
    if (watcher_) watcher_->Ended(run);
    if (!kept) {
        if (!failedBefore) report_.LogFailed(logError);
        StopTaking();
    }
    if (repeat_ && aboutDevice && !again) totals_.Count(result.Status);
    if (interrupting_) return;
    if (again) {
        slot->Attempt = result.Attempt + 1;
        slot->AttemptPort = result.Port;
        slot->Next->SetEnabled(true);
        return;
    }
    slot->Attempt = 1;
    if (logFailed_) {
        slot->Over = true;
    } else if (repeat_ && aboutDevice && !result.DeviceAnswered) {
        // Another attempt found the device no more: it is gone.
        Gone(*slot);
    } else if (repeat_ && result.DeviceAnswered) {
        // With --repeat the station goes on once the device is gone, unless the wait for
        // one has passed without any.
        slot->AwaitingDevice = device;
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
        if (repeat_ && AttemptLeft(*slot)) totals_.Count(slot->Run->Result().Status);
        if (!slot->Run || slot->Run->Ended()) continue;
        // Another attempt's search is an upgrade of a device under way.
        if (repeat_ && slot->Run->Phase() == RunPhase::Searching && slot->Attempt == 1)
            slot->Run->Stop();
        else
            slot->Run->Interrupt();
    }
    Finish(repeat_ ? ExitStatus() : kExitInterrupted);
}

bool FlashSession::AttemptLeft(const Slot& slot) const
{
    return slot.Run && slot.Run->Ended() && slot.Run->Result().TriedAgain;
}

bool FlashSession::Keep(const UpgradeRun& run, std::string& error)
{
    if (!keeping_.Log || !keeping_.Record) return true;
    if (keeping_.Log->Append(RecordObject(keeping_.Record(run.Result())), error)) return true;
    logFailed_ = true;
    return false;
}

void FlashSession::StopTaking()
{
    for (const auto& slot : slots_) {
        if (slot->Over) continue;
        slot->Next->SetEnabled(false);
        slot->Presence->SetEnabled(false);
        if (slot->Watch && !slot->Watch->Ended()) slot->Watch->Stop();
        if (slot->Run && !slot->Run->Ended() && slot->Run->Phase() != RunPhase::Searching) continue;
        // An upgrade under way ends as it will; a search, a watch or the pause before
        // another attempt ends here.
        if (repeat_ && AttemptLeft(*slot)) totals_.Count(slot->Run->Result().Status);
        if (slot->Run && !slot->Run->Ended()) slot->Run->Stop();
        slot->Over = true;
    }
}

void FlashSession::Finish(int status)
{
    if (finished_) return;
    finished_ = true;
    for (const auto& slot : slots_) {
        slot->Next->SetEnabled(false);
        slot->Presence->SetEnabled(false);
    }
    if (repeat_) report_.Summary(totals_, keeping_.Before, keeping_.Log ? keeping_.Log->Path() : std::string());
    if (finishedCallback_) finishedCallback_(status);
}

}  // namespace quillon
