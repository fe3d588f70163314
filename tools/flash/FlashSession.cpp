/*
 * Runs one upgrade per machine and reduces them to a single exit status. The session is itself the
 * event receiver of its runs: it passes their events to the report, and the last run to end sets
 * finished_ and triggers the callback.
 */
#include "tools/flash/FlashSession.h"

namespace quillon {

FlashSession::FlashSession(std::vector<Platform*> machines, const RunSettings& settings, ConsoleReport& report,
                           UpgradeRun::Clock clock, std::function<void(int)> finished)
    : report_(report), finishedCallback_(std::move(finished))
{
    for (Platform* machine : machines) runs_.push_back(std::make_unique<UpgradeRun>(*machine, settings, *this, clock));
}

FlashSession::~FlashSession()
{
    // The report must drop its runs while they still exist; runs_ is destroyed after this body.
    for (const auto& run : runs_) report_.Forget(*run);
}

void FlashSession::Start()
{
    for (const auto& run : runs_) run->Start();
}

int FlashSession::ExitStatus() const
{
    // A run still going counts as kExitFailed: done, running, kExitUsage gives 1, not 2.
    for (const auto& run : runs_)
        if (!run->Ended() || run->Result().Status != kExitDone)
            return run->Ended() ? run->Result().Status : kExitFailed;
    return kExitDone;
}

void FlashSession::Ended(const UpgradeRun& run)
{
    report_.Ended(run);
    for (const auto& each : runs_)
        if (!each->Ended()) return;
    finished_ = true;
    if (finishedCallback_) finishedCallback_(ExitStatus());
}

}  // namespace quillon
