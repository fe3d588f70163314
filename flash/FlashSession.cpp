#include "flash/FlashSession.h"

namespace quillon {

namespace {
// The pause between one device's result and the search for the next.
constexpr unsigned kNextDevicePauseMs = 500;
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
        slot->Next = machine->NewTimer();
        slot->Next->SetInterval(kNextDevicePauseMs);
        slot->Next->OnTimer = [this, raw = slot.get()] {
            raw->Next->SetEnabled(false);
            StartRun(*raw);
        };
        slots_.push_back(std::move(slot));
    }
}

FlashSession::~FlashSession()
{
    for (const auto& slot : slots_) {
        slot->Next->OnTimer = nullptr;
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
    if (slot.Run) report_.Forget(*slot.Run);
    // A fresh instance of the logic for each device: whatever the last run left behind (a
    // transfer stopped by the time-out, a port held open) is gone with it.
    slot.Run.reset();
    slot.Run = std::make_unique<UpgradeRun>(*slot.Machine, settings_, *this, clock_);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].get() == &slot) report_.Follow(*slot.Run, i);
    slot.Run->Start();
}

int FlashSession::ExitStatus() const
{
    if (repeat_) return failed_ > 0 ? kExitFailed : kExitDone;
    for (const auto& slot : slots_) {
        if (!slot->Run || !slot->Run->Ended()) return kExitFailed;
        if (slot->Run->Result().Status != kExitDone) return slot->Run->Result().Status;
    }
    return kExitDone;
}

void FlashSession::Ended(const UpgradeRun& run)
{
    report_.Ended(run);
    Slot* ended = nullptr;
    for (const auto& slot : slots_)
        if (slot->Run.get() == &run) ended = slot.get();
    if (!ended) return;

    const RunResult& result = run.Result();
    if (repeat_ && result.DeviceAnswered) (result.Status == kExitDone ? done_ : failed_) += 1;
    if (interrupting_) return;
    // With --repeat the station goes on with the next device, unless the wait for one has
    // passed without any.
    if (repeat_ && result.DeviceAnswered)
        ended->Next->SetEnabled(true);
    else
        ended->Over = true;

    for (const auto& slot : slots_)
        if (!slot->Over) return;
    Finish(ExitStatus());
}

void FlashSession::Interrupt()
{
    if (finished_) return;
    interrupting_ = true;
    // An upgrade cut short ends with its record, and with --repeat counts as failed; a
    // station's search for the next device just stops.
    for (const auto& slot : slots_) {
        if (!slot->Run || slot->Run->Ended()) continue;
        if (repeat_ && slot->Run->Phase() == RunPhase::Searching) continue;
        slot->Run->Interrupt();
    }
    Finish(repeat_ ? ExitStatus() : kExitInterrupted);
}

void FlashSession::Finish(int status)
{
    if (finished_) return;
    finished_ = true;
    for (const auto& slot : slots_) slot->Next->SetEnabled(false);
    if (repeat_) report_.Summary(done_, failed_);
    if (finishedCallback_) finishedCallback_(status);
}

}  // namespace quillon
