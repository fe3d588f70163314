#pragma once
// A run of the logic as a face without a window drives it (the command line, a station):
// the UPGRADE click at the start; while the wait lasts, another search pass after one that
// found no device (no port, none that could be opened, none that answered), started as a
// user would go on in the window, after a pause; a query ended as soon as the device has
// answered the probe, before anything else is sent to it, and so is a run whose device
// answers with another boot software than the one expected; and, while a page waits for its
// answer longer than the line takes to carry the page there and a second more, that wait
// told each second. The logic's events reach the face through it, the end only of the
// run's last pass.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/RunEvents.h"
#include "app/TForm1.h"

namespace quillon {

struct DrivenRunEvents : RunEvents {
    // The pass that is the `pass`th (from 1) found no device, and the search goes on with
    // another.
    std::function<void(const RunOutcome& outcome, unsigned pass)> PassFailed;
    // The page sent last waits for its answer, these seconds since it was first sent:
    // told each second once the answer is overdue.
    std::function<void(std::uint32_t page, double seconds)> PageOverdue;
};

class RunDriver {
public:
    using Clock = std::function<double()>;  // seconds on a steady clock

    struct Settings {
        // How long the search goes on, pass after pass, until a device answers: 0 for one
        // pass, as in the window; infinity for as long as it takes.
        double WaitSeconds = 0;
        // A query: the run ends as soon as the device has answered the probe.
        bool ProbeOnly = false;
        // When not empty, a device whose boot software answers the probe with another
        // version is refused: the run ends as a query does, once it has answered.
        std::string ExpectedBoot;
    };

    // The logic `form`, on `platform` (the driver's timers come from there). Nothing
    // happens until Start.
    RunDriver(TForm1& form, Platform& platform, Settings settings, DrivenRunEvents events, Clock clock);
    ~RunDriver();
    RunDriver(const RunDriver&) = delete;
    RunDriver& operator=(const RunDriver&) = delete;

    void Start();  // the click on UPGRADE
    // Stops the run where it is, as closing the window would (the port closed without the
    // finish command); nothing more is told.
    void Stop();
    // Ended told, or stopped.
    bool Over() const { return over_; }
    // The search passes so far, from 1.
    unsigned Passes() const { return passes_; }

private:
    void Ended(const RunOutcome& outcome);
    void AfterHandler();
    void Finish(const RunOutcome& outcome);
    void StartPass();
    void PageSent(const SentPage& page);
    void WaitTick();
    void StopWaitTick();

    TForm1& form_;
    Settings settings_;
    DrivenRunEvents events_;
    Clock clock_;
    std::unique_ptr<Timer> nextPass_;  // a pass is started from a timer, out of the handler that ended the last
    std::unique_ptr<Timer> waitTick_;  // each second once a page's answer is overdue
    bool started_ = false;
    bool over_ = false;
    bool passPending_ = false;
    bool answered_ = false;  // the device has answered the probe: a query has its answer
    bool refused_ = false;   // with another boot software than the one expected: it ends as a query
    RunEnding lastPassEnding_ = RunEnding::None;
    unsigned passes_ = 1;
    double startedAt_ = 0;
    std::uint32_t waitingPage_ = 0;  // the page whose answer is awaited; 0: none
    double waitingSince_ = 0;
};

}  // namespace quillon
