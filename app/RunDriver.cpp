#include "app/RunDriver.h"

#include <cmath>

#include "link/Protocol.h"

namespace quillon {

namespace {

// A pause between the passes of a search, so that a machine without ports is not asked
// for its list again and again at once.
constexpr unsigned kPassPauseMs = 500;
// A page's wait for its answer is told each second, once it has lasted this much longer
// than the line takes to carry the page.
constexpr unsigned kWaitTickMs = 1000;
constexpr double kOverdueSeconds = 1;

// A pass that found no device; the search may go on with another.
bool FoundNoDevice(const RunOutcome& outcome)
{
    const bool searchEnding = outcome.Ending == RunEnding::NoPort || outcome.Ending == RunEnding::PortUnavailable ||
                              outcome.Ending == RunEnding::NoAnswer;
    return searchEnding && outcome.BootVersion.empty() && !outcome.DeviceAnswered;
}

}  // namespace

RunDriver::RunDriver(TForm1& form, Platform& platform, Settings settings, DrivenRunEvents events, Clock clock)
    : form_(form),
      settings_(std::move(settings)),
      events_(std::move(events)),
      clock_(std::move(clock)),
      nextPass_(platform.NewTimer()),
      waitTick_(platform.NewTimer())
{
    // The face's observer takes the logic's events, these few through the driver first.
    form_.Events = events_;
    form_.Events.DeviceFound = [this](const std::string& port, const std::string& identity,
                                      const std::string& version) {
        if (!answered_) refused_ = !settings_.ExpectedBoot.empty() && version != settings_.ExpectedBoot;
        answered_ = true;
        if (over_) return;
        // A query's answer ends it once the handler has returned: nothing reaches the face
        // of what would follow.
        if (!settings_.ProbeOnly && events_.DeviceFound) events_.DeviceFound(port, identity, version);
    };
    form_.Events.PageSent = [this](const SentPage& page) { PageSent(page); };
    form_.Events.ReplyHeard = [this](const HeardReply& reply) {
        if (reply.PageAnswered) StopWaitTick();
        if (!over_ && events_.ReplyHeard) events_.ReplyHeard(reply);
    };
    form_.Events.LastPageTaken = [this] {
        StopWaitTick();
        if (!over_ && events_.LastPageTaken) events_.LastPageTaken();
    };
    form_.Events.Ended = [this](const RunOutcome& outcome) { Ended(outcome); };
    form_.EventHandled = [this] { AfterHandler(); };
    nextPass_->SetInterval(kPassPauseMs);
    nextPass_->OnTimer = [this] { StartPass(); };
    waitTick_->OnTimer = [this] { WaitTick(); };
}

RunDriver::~RunDriver()
{
    nextPass_->OnTimer = nullptr;
    waitTick_->OnTimer = nullptr;
    form_.EventHandled = nullptr;
    form_.Events = {};
}

void RunDriver::Start()
{
    started_ = true;
    startedAt_ = clock_();
    form_.Dispatch(&TForm1::Button4Click);
}

void RunDriver::Stop()
{
    if (!started_ || over_) return;
    over_ = true;
    nextPass_->SetEnabled(false);
    StopWaitTick();
    form_.Halt();
}

void RunDriver::Ended(const RunOutcome& outcome)
{
    if (over_ || passPending_) return;
    lastPassEnding_ = outcome.Ending;
    if (FoundNoDevice(outcome) && clock_() - startedAt_ < settings_.WaitSeconds) {
        passPending_ = true;
        StopWaitTick();
        if (events_.PassFailed) events_.PassFailed(outcome, passes_);
        // On the fast road a pass whose ports were probed has waited out their windows
        // already: the next starts at once.
        const bool probed = outcome.Ending == RunEnding::NoAnswer;
        nextPass_->SetInterval(form_.RunPacing() == TForm1::Pacing::Fast && probed ? 0 : kPassPauseMs);
        nextPass_->SetEnabled(true);
        return;
    }
    Finish(outcome);
}

void RunDriver::AfterHandler()
{
    if (!started_ || over_ || passPending_) return;
    if ((settings_.ProbeOnly || refused_) && answered_) {
        // The query has its answer, or the device is not the one expected: nothing more
        // goes to it.
        form_.Halt();
        Finish(form_.Outcome());
        return;
    }
    // Stopped without saying how: nothing would ever move the run on.
    if (form_.Idle()) Finish(form_.Outcome());
}

void RunDriver::Finish(const RunOutcome& outcome)
{
    over_ = true;
    nextPass_->SetEnabled(false);
    StopWaitTick();
    if (events_.Ended) events_.Ended(outcome);
}

void RunDriver::StartPass()
{
    nextPass_->SetEnabled(false);
    passPending_ = false;
    ++passes_;
    // As the user would go on in the window: the ERROR picture after no port, UPGRADE
    // otherwise.
    form_.Dispatch(lastPassEnding_ == RunEnding::NoPort ? &TForm1::RedClick : &TForm1::Button4Click);
}

void RunDriver::PageSent(const SentPage& page)
{
    if (!page.Again) {
        // The first tick when the answer becomes overdue, then one each second.
        waitingPage_ = page.Page;
        waitingSince_ = clock_();
        const double carried =
            static_cast<double>(protocol::kPageFrameLength) * 10 / form_.ComPort1->BaudRate();  // ten bits a character
        waitTick_->SetEnabled(false);
        waitTick_->SetInterval(static_cast<unsigned>(std::ceil((carried + kOverdueSeconds) * 1000)));
        waitTick_->SetEnabled(true);
    }
    if (!over_ && events_.PageSent) events_.PageSent(page);
}

void RunDriver::WaitTick()
{
    if (over_ || waitingPage_ == 0) return StopWaitTick();
    waitTick_->SetInterval(kWaitTickMs);
    if (events_.PageOverdue) events_.PageOverdue(waitingPage_, clock_() - waitingSince_);
}

void RunDriver::StopWaitTick()
{
    waitingPage_ = 0;
    waitTick_->SetEnabled(false);
}

}  // namespace quillon
