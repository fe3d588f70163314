#pragma once
// One upgrade of one device by the window's logic, run headless and driven as a face
// without a window drives it (app/RunDriver.h): what the logic tells of the search and
// the transfer (app/RunEvents.h) worded for the console as it happens, and the end of the
// run with its exit status and a message in the command line's own words, made from the
// logic's values (the window's texts go along for --verbose). A query (--identify) is the
// same run stopped once the device has answered the probe.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/RunDriver.h"
#include "app/TForm1.h"
#include "flash/ConsolePlatform.h"
#include "flash/ExitStatus.h"
#include "image/HexLoader.h"

namespace quillon {

struct RunResult;

struct RunSettings {
    std::string File;
    // The file as the command line has loaded and checked it: what every run sends. None:
    // the run loads File itself, once.
    std::shared_ptr<const HexFileLoad> Image;
    std::vector<std::string> Arguments;  // the bare command-line arguments: the logic takes a rate from them
    unsigned TimeoutMs =
        10000;  // the longest the transfer waits for the device to take a page: the logic's page time-out
    // How the logic paces the run: the fast road, the command line's own, or the window's.
    TForm1::Pacing Pacing = TForm1::Pacing::Fast;
    unsigned PrepareWaitMs = TForm1::kWindowPrepareWaitMs;  // on the fast road
    unsigned Rate = 0;  // a line rate chosen (any the port takes); 0: the arguments' or the default
    // How long the search goes on, pass after pass, until a device answers: 0 for one
    // pass, as in the window; infinity for as long as it takes.
    double WaitSeconds = 0;
    // A query: the run ends as soon as the device has answered the probe, before anything
    // else is sent to it, and the port is closed.
    bool ProbeOnly = false;
    // --expect-boot: a device whose boot software answers the probe with another version
    // is refused as a query ends, before anything else is sent to it (kExitWrongBoot).
    // Empty: any version.
    std::string ExpectedBoot;
    // The attempt on the device this run is (--attempts), from 1, of at most Attempts.
    unsigned Attempt = 1;
    unsigned Attempts = 1;
    // The ports the machine's list leaves out of the search, and why ("the kernel's
    // console"), as the platform marks them; asked for at each pass. None: nothing is
    // named as left out.
    ConsolePlatform::LeftOutList LeftOutPorts;
    // When not empty, the search lists exactly these ports (a station's watch on the port
    // of the device it has just had), whatever the platform lists.
    std::vector<std::string> OnlyPorts;
    // Whether a port that could not be opened does not exist, in the machine's terms (as
    // its advice tells it). A search in which one did not exist ends with kExitNoPort,
    // not kExitNoDevice, and names it. None: no port counts as missing.
    std::function<bool(const PortFault& failure)> PortMissing;
    // What a user can do about a failed run, from facts about the machine: why a port
    // cannot be opened, who takes adapters away. May be empty.
    std::function<std::vector<std::string>(const RunResult&)> Advice;
    // Seconds since the epoch, for the times a record gives (started, ended); none: 0.
    std::function<double()> WallClock;
    // For a station: what device a port name stands for now (another text once the device
    // node has been made anew), empty when there is none. None: only the probe tells.
    std::function<std::string(const std::string& port)> DeviceOf;
    WireTrace* Trace = nullptr;  // --trace: every byte over the port; none when null
};

struct RunFigures {
    std::uint32_t PagesSent = 0;  // pages written to the device, each counted once
    std::uint32_t Pages = 0;
    std::uint64_t BytesSent = 0;  // firmware bytes in the pages sent
    std::uint64_t Bytes = 0;
    std::uint32_t Resends = 0;        // pages written again after a reply the logic did not understand
    std::uint32_t NotProgrammed = 0;  // pages the device answered "N" (NOT programmed) for
    double Seconds = 0;               // since the start of the run
    double TransferSeconds = 0;       // since the first page
};

struct RunResult {
    int Status = kExitFailed;
    RunEnding Ending = RunEnding::None;     // how the logic says the run ended (None when interrupted)
    bool ProbeOnly = false;                 // the run was a query
    std::string Message;                    // what happened, in a sentence
    std::vector<std::string> Advice;        // what the user can do about a failure
    std::string Port;                       // the port the device answered on, or the port that failed
    std::string BootVersion;                // "1.07", once the device has answered
    bool DeviceAnswered = false;            // a device answered the probe: the run was about a device
    std::vector<LeftOutPort> LeftOut;       // the ports the search's last pass left out
    std::vector<std::string> EchoingPorts;  // the ports whose line echoed what was sent
    std::optional<PortFault> Failure;       // the port's failure that ended the run
    // The ports of the search's last pass that could not be opened, each with its failure,
    // in the order probed.
    std::vector<PortFault> OpenFailures;
    unsigned BaudRate = 0;  // the line rate the run used
    double StartedAt = 0;   // seconds since the epoch (RunSettings::WallClock)
    double EndedAt = 0;
    RunFigures Figures;
    unsigned Attempt = 1;     // the attempt on the device this run was (RunSettings::Attempt)
    unsigned Attempts = 1;    // of the most that it may have (RunSettings::Attempts)
    bool TriedAgain = false;  // another attempt on the device follows (UpgradeRun::TryAgain)
};

// Searching for the device; the device has answered; pages going out; the last page
// taken and the finish step to come; over.
enum class RunPhase { Searching, Found, Sending, Finishing, Ended };

// A page that waits for the device's answer longer than it takes to get one: a second
// beyond the time the line needs to carry the page there.
struct PageWait {
    std::uint32_t Page = 0;     // the page's place in the transfer, from 1
    std::string PageName;       // "page 5 of 64 (address 0x0400)"
    double Seconds = 0;         // since the page was first sent
    double TimeoutSeconds = 0;  // the longest the transfer waits for the answer; 0: no limit
};

// A step of the search for the device, as values.
struct SearchStep {
    enum class Kind {
        Listed,      // a pass begins: it probes Ports in this order and leaves out LeftOut
        Probing,     // the probe goes to Ports[0]
        PassFailed,  // the pass found no device (Reason), and the search goes on
        Waiting,     // the first pass found no device: the search goes on, pass after pass
    };
    Kind What = Kind::Listed;
    std::vector<std::string> Ports;
    std::vector<LeftOutPort> LeftOut;
    std::string Reason;
    // PassFailed: the port cannot be used at all (no serial port, not this user's, held),
    // which no wait will change without the user.
    bool PortUnusable = false;
    bool operator==(const SearchStep&) const = default;
};

class UpgradeRun;

// What the console is told while a run goes on.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A step of the search; a step that the pass before told alike is not told again.
    virtual void Search(const UpgradeRun& run, const SearchStep& step) = 0;
    // The device has answered the probe: run.Port(), run.BootVersion().
    virtual void Found(const UpgradeRun& run) = 0;
    // A text of the window: its status line, "Boot SW: V1.07", and the labels it keeps out
    // of sight (the identity line, the device's state); a status text that the pass
    // before showed alike is not told again.
    virtual void WindowText(const UpgradeRun& run, const std::string& text) = 0;
    // What crossed the line, in the command line's words: resends with their reason, each
    // page NOT programmed, what a network port noted.
    virtual void Detail(const UpgradeRun& run, const std::string& text) = 0;
    // A page went to the device for the first time.
    virtual void PageSent(const UpgradeRun& run) = 0;
    // The page sent last still waits for its answer (run.WaitingPage()): told each second
    // once the wait is longer than an answer takes.
    virtual void PageWaiting(const UpgradeRun& run) = 0;
    // The device answered the page sent last with an error reply; the transfer waits on, up
    // to its time-out, for the device to take the page. `text` says so in the command
    // line's words.
    virtual void ErrorReply(const UpgradeRun& run, const std::string& text) = 0;
    // The run has ended; run.Result() tells how. Told once.
    virtual void Ended(const UpgradeRun& run) = 0;
};

class UpgradeRun {
public:
    using Clock = std::function<double()>;  // seconds on a steady clock

    // machine: the platform the logic runs on. Nothing happens until Start.
    UpgradeRun(Platform& machine, RunSettings settings, RunObserver& events, Clock clock);
    ~UpgradeRun();
    UpgradeRun(const UpgradeRun&) = delete;
    UpgradeRun& operator=(const UpgradeRun&) = delete;

    void Start();  // the click on UPGRADE
    // Stops the run where it is (the port closed without the finish command) and ends it
    // with status 130 (SIGINT, SIGTERM).
    void Interrupt();
    // Stops the run where it is, without a result: nothing more is told.
    void Stop();
    // Marks the ended run's result as one after which another attempt on the device
    // follows, or not (RunResult::TriedAgain): said by whoever started the run, before it
    // tells others of the end.
    void TryAgain(bool again);

    bool Ended() const { return result_.has_value(); }
    const RunResult& Result() const { return *result_; }
    RunPhase Phase() const;
    RunFigures Figures() const;
    // The port being probed, or the one the device answered on; empty before detection.
    std::string Port() const;
    // The page sent last while its answer is overdue (PageWait); none otherwise.
    std::optional<PageWait> WaitingPage() const;
    const std::string& BootVersion() const { return bootVersion_; }
    const RunSettings& Settings() const { return settings_; }

private:
    // Ended, or stopped: nothing more is told.
    bool Over() const { return result_.has_value() || stopped_; }
    // The logic's events, as the driver passes them on.
    DrivenRunEvents Told();
    void Changed(const Element& element, Property property);
    void PassStarted(const std::vector<std::string>& ports);
    void PageSent(const SentPage& page);
    void ReplyHeard(const HeardReply& reply);
    void PassFailed(const RunOutcome& outcome, unsigned pass);
    void RunEnded(const RunOutcome& outcome);
    // Tells a step of the search, or a window text, unless the pass before told the same.
    void TellSearch(const SearchStep& step);
    void TellWindowText(const std::string& text);
    // Starts telling a new pass: what the last one told is what this one need not tell again.
    void NewPass();
    void End(int status, std::string message, const RunOutcome& outcome);
    // The status of a run that the logic ended so: a search in which a port did not
    // exist ends as one that found no port, whatever the other ports did.
    std::optional<int> StatusOf(const RunOutcome& outcome) const;
    // The ports of this pass that could not be opened and do not exist.
    std::vector<std::string> MissingPorts() const;
    // Why the run ended, in the command line's words; a search's with how many passes
    // it took, unless `onePass` (why the pass under way found nothing).
    std::string EndMessage(const RunOutcome& outcome, bool onePass = false) const;
    // "page 11 of 256 (address 0x0A00)" for the page written last.
    std::string PageName() const;
    // " at page 11 of 256 (address 0x0A00)" once a page has gone out; otherwise nothing.
    std::string AtPage() const;

    RunSettings settings_;
    RunObserver& events_;
    Clock clock_;
    ConsolePlatform platform_;
    TForm1 form_;
    RunDriver driver_;

    bool started_ = false;
    bool stopped_ = false;
    double startedAt_ = 0;
    double startedAtWall_ = 0;
    double transferStartedAt_ = 0;
    double pageSentAt_ = 0;  // when the page sent last went out first
    RunPhase phase_ = RunPhase::Searching;
    std::uint32_t pagesSent_ = 0;
    std::uint16_t pageAddress_ = 0;  // the page address of the page sent last
    std::uint32_t resends_ = 0;
    std::uint32_t notProgrammed_ = 0;
    bool overdue_ = false;                 // the answer to the page sent last is overdue
    std::string statusText_;               // the window's status line
    std::vector<std::string> listed_;      // the ports of this pass
    std::vector<PortFault> openFailures_;  // those of them that could not be opened, in order
    std::string tried_;                    // the port probed last
    std::string answeredPort_;             // the port the device answered on
    std::string bootVersion_;
    std::vector<LeftOutPort> leftOut_;
    std::vector<SearchStep> passSteps_;       // the steps told in this pass
    std::vector<SearchStep> lastPassSteps_;   // and in the pass before
    std::vector<std::string> passTexts_;      // the window texts told in this pass
    std::vector<std::string> lastPassTexts_;  // and in the pass before
    std::optional<RunResult> result_;
};

}  // namespace quillon
