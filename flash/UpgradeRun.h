#pragma once
// One upgrade of one device by the window's logic, run headless: the UPGRADE click at the
// start, every status text and what the window keeps out of sight told to the console as
// it happens, and the end of the run decided with its exit status and a message. The
// logic itself is unchanged; what it does not offer (figures for the progress, what the
// device said for a message) is added here from what crosses the line.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Main.h"
#include "flash/ConsolePlatform.h"
#include "flash/ExitStatus.h"

namespace quillon {

struct RunSettings {
    std::string File;
    std::vector<std::string> Arguments;  // the bare command-line arguments: the logic takes a rate from them
    std::uint32_t Pages = 0;             // the pages the image makes, from the file check
    std::uint64_t DataBytes = 0;
    unsigned TimeoutMs =
        10000;  // the longest the transfer waits for the device to take a page: the logic's page time-out
    // How long the search goes on, pass after pass, until a device answers: 0 for one
    // pass, as in the window; infinity for as long as it takes.
    double WaitSeconds = 0;
    // What a user can do about a failed run (status, port, message), from facts about the
    // machine: why a port cannot be opened, who takes adapters away. May be empty.
    std::function<std::vector<std::string>(int, const std::string&, const std::string&)> Advice;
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
    std::string Message;              // "Program Complete", or why the run failed
    std::vector<std::string> Advice;  // what the user can do about a failure
    std::string Port;                 // the port the device answered on, or the port that failed
    std::string BootVersion;          // "1.07", once the device has answered
    bool DeviceAnswered = false;      // a device answered the probe: the run was about a device
    RunFigures Figures;
};

// Searching for the device; the device has answered; pages going out; the last page
// taken and the finish step to come; over.
enum class RunPhase { Searching, Found, Sending, Finishing, Ended };

class UpgradeRun;

// What the console is told while a run goes on.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    // A status text as the window's status line shows it, and "Boot SW: V1.07".
    virtual void Status(const UpgradeRun& run, const std::string& text) = 0;
    // What the window keeps out of sight: the identity line, the device's state texts,
    // error replies, resends with their reason and each page NOT programmed.
    virtual void Detail(const UpgradeRun& run, const std::string& text) = 0;
    // A page went to the device for the first time.
    virtual void PageSent(const UpgradeRun& run) = 0;
    // The run has ended; run.Result() tells how. Told once.
    virtual void Ended(const UpgradeRun& run) = 0;
};

class UpgradeRun {
public:
    using Clock = std::function<double()>;  // seconds on a steady clock

    // machine: the platform the logic runs on. Nothing happens until Start.
    UpgradeRun(Platform& machine, RunSettings settings, RunEvents& events, Clock clock);
    ~UpgradeRun();
    UpgradeRun(const UpgradeRun&) = delete;
    UpgradeRun& operator=(const UpgradeRun&) = delete;

    void Start();  // the click on UPGRADE
    // Ends the run where it is, with status 130 (SIGINT, SIGTERM).
    void Interrupt();

    bool Ended() const { return result_.has_value(); }
    const RunResult& Result() const { return *result_; }
    RunPhase Phase() const;
    RunFigures Figures() const;
    // The port being probed, or the one the device answered on; empty before detection.
    std::string Port() const;
    const RunSettings& Settings() const { return settings_; }
    TForm1& Form() { return form_; }

    // Nothing has ended the search for the device yet: its texts only say what is tried.
    bool SearchGoesOn() const;

private:
    void Changed(const Element& element, Property property);
    // After each event of the logic: ends the run (or starts the next pass of a search)
    // once the logic says how the run ended.
    void CheckEnded();
    void PageWritten(std::string_view page);
    void ReplyRead(const std::string& line);
    // Names each page that the logic has counted as NOT programmed since the last event.
    void NoteNotProgrammed();
    // A search that found no device goes on with another pass while the wait lasts.
    bool MaySearchAgain(int status) const;
    void SearchAgain();
    void StartPass();
    // Tells a status text, unless the pass before told the same: waiting passes say
    // their texts once.
    void TellStatus(const std::string& text);
    void End(int status, std::string message);
    std::string EndMessage() const;
    // "page 11 of 256 (page address 000A)" for the page written last.
    std::string PageName() const;

    RunSettings settings_;
    RunEvents& events_;
    Clock clock_;
    ConsolePlatform platform_;
    TForm1 form_;
    std::unique_ptr<Timer> nextPass_;  // a pass is started from a timer, out of the handler that ended the last

    bool started_ = false;
    double startedAt_ = 0;
    double transferStartedAt_ = 0;
    std::uint32_t pagesSent_ = 0;
    std::uint32_t resends_ = 0;
    std::uint32_t notProgrammedTold_ = 0;
    std::string lastPage_;                  // the text of the page written last
    std::optional<std::string> lastReply_;  // what the device said since that page was first written
    std::string failureMessage_;            // the message of the failure shown last in this pass
    unsigned passes_ = 1;
    bool passPending_ = false;
    std::vector<std::string> passTexts_;      // the status texts told in this pass
    std::vector<std::string> lastPassTexts_;  // and in the pass before
    std::optional<RunResult> result_;
};

}  // namespace quillon
