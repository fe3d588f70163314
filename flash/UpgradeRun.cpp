/*
 * Carries one upgrade from search to result: a driver works the form, and their callbacks become a
 * phase, figures, events for the observer and one RunResult. The constructor connects everything,
 * Start sets the clocks and then the driver going, and the driver reports through the functions
 * built in Told. State is updated before the matching event goes out, because observers read it
 * back from the run. RunEnded and Interrupt both finish through End; once Over() holds, further
 * reports from the driver or the form are not passed on.
 */
#include "flash/UpgradeRun.h"

#include <algorithm>

#include "flash/FileCheck.h"
#include "flash/Joined.h"
#include "flash/RunWords.h"
#include "image/HexLoader.h"
#include "link/Protocol.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

bool IsErrorReply(const std::string& line)
{
    // Length and first character must both match: a longer line that begins the same way is not
    // taken for an error reply.
    return line.size() == protocol::kShortReplyLength && line[0] == protocol::kReplyError;
}

// What a reply line is to the logic, for a message.
std::string DescribeReply(const std::string& line)
{
    if (IsErrorReply(line)) return "\"" + line + "\", an error reply";
    return "\"" + line + "\", a reply it does not take for the page";
}

}  // namespace

// The later initialisers read settings_, as the parameter has been moved from by then; settings_
// must therefore stay declared ahead of them. Told() runs before the object is complete, which
// works because it only builds functions that hold this and calls none of them.
UpgradeRun::UpgradeRun(Platform& machine, RunSettings settings, RunObserver& events, Clock clock)
    : settings_(std::move(settings)),
      events_(events),
      clock_(clock),
      platform_(machine, settings_.LeftOutPorts, settings_.OnlyPorts),
      form_(platform_, settings_.Arguments),
      driver_(form_, machine, {settings_.WaitSeconds, settings_.ProbeOnly, settings_.ExpectedBoot}, Told(), clock)
{
    // The file is read once for the run, and what was checked is what is sent.
    if (!settings_.Image && !settings_.ProbeOnly)
        settings_.Image = std::make_shared<const HexFileLoad>(LoadHexFile(settings_.File));
    form_.GivenImage = settings_.Image;
    // Changed ignores what happens before Start, so filling in the form below tells the observer
    // nothing.
    for (Element* element : form_.Elements())
        element->Changed = [this](const Element& changed, Property property) { Changed(changed, property); };
    platform_.MessageShown = [this](const std::string& message) { TellWindowText(message); };
    if (LineTap* tap = platform_.Tap()) tap->Trace = settings_.Trace;
    form_.PageTimeoutMs = settings_.TimeoutMs;
    form_.SetPacing(settings_.Pacing, settings_.PrepareWaitMs);
    // A rate of 0 means none was chosen and leaves the form's own value.
    if (settings_.Rate != 0) form_.ChosenRate = settings_.Rate;
    form_.Edit1.SetText(settings_.File);
}

UpgradeRun::~UpgradeRun()
{
    // The handlers hold this; cleared, they cannot call into a run whose members are being
    // destroyed.
    for (Element* element : form_.Elements()) element->Changed = nullptr;
}

DrivenRunEvents UpgradeRun::Told()
{
    DrivenRunEvents told;
    told.PassStarted = [this](const std::vector<std::string>& ports) { PassStarted(ports); };
    told.PortTried = [this](const std::string& port) {
        // Noted even when the run is over, since Port() may fall back on it.
        tried_ = port;
        if (!Over()) TellSearch({SearchStep::Kind::Probing, {port}, {}, {}, false});
    };
    told.PortRefused = [this](const PortFault& refusal) {
        // Only refusals to open are kept: they tell EndMessage which listed ports the probe never
        // reached.
        if (refusal.Operation == PortOperation::Open) openFailures_.push_back(refusal);
    };
    told.DeviceFound = [this](const std::string& port, const std::string&, const std::string& version) {
        // Port, version and phase are set before the event, as an observer asks the run for them
        // from inside Found.
        answeredPort_ = port;
        bootVersion_ = version;
        phase_ = RunPhase::Found;
        if (!Over()) events_.Found(*this);
    };
    told.Echoes = [this](const std::string& port) {
        if (!Over())
            events_.Detail(*this, port +
                                      " echoes every byte sent, as a half-duplex (RS-485) adapter does: the echo is "
                                      "left aside and the device is heard behind it");
    };
    told.PortNoted = [this](const std::string& note) {
        if (!Over()) events_.Detail(*this, note);
    };
    told.PageSent = [this](const SentPage& page) { PageSent(page); };
    told.ReplyHeard = [this](const HeardReply& reply) { ReplyHeard(reply); };
    told.NotProgrammed = [this](std::uint32_t) {
        // Counted before the Over() test, so the figure does not depend on whether the event is
        // told.
        ++notProgrammed_;
        if (!Over())
            events_.Detail(*this, PageName() + ": the device answered \"N\", " + std::string(text::kNotProgrammed));
    };
    told.LastPageTaken = [this] {
        phase_ = RunPhase::Finishing;
        overdue_ = false;
    };
    told.PageOverdue = [this](std::uint32_t, double) {
        // WaitingPage returns nothing without this flag, so it has to be set before PageWaiting is
        // called.
        overdue_ = true;
        if (!Over()) events_.PageWaiting(*this);
    };
    told.PassFailed = [this](const RunOutcome& outcome, unsigned pass) { PassFailed(outcome, pass); };
    told.Ended = [this](const RunOutcome& outcome) { RunEnded(outcome); };
    return told;
}

void UpgradeRun::Start()
{
    // The flag and both start times come before the driver starts: Changed drops every text while
    // started_ is false, and Figures measures from startedAt_.
    started_ = true;
    startedAt_ = clock_();
    startedAtWall_ = settings_.WallClock ? settings_.WallClock() : 0;
    driver_.Start();
}

void UpgradeRun::Stop()
{
    // Builds no result of its own, unlike Interrupt, which stops the driver and then calls End.
    // Before Start or after the end it does nothing.
    if (!started_ || Over()) return;
    stopped_ = true;
    driver_.Stop();
}

void UpgradeRun::TryAgain(bool again)
{
    // The answer is kept in the result, so it has an effect only after End has stored one.
    if (result_) result_->TriedAgain = again;
}

void UpgradeRun::Interrupt()
{
    if (!started_ || Over()) return;
    // Read before the driver is stopped, so that the message tells where the run stood when it was
    // interrupted.
    const RunPhase phase = Phase();
    driver_.Stop();
    std::string message = "interrupted";
    // Finishing is tested ahead of the page count, which is above 0 then as well. What remains for
    // the last branch is a device that was found but has been sent no page.
    if (phase == RunPhase::Searching) {
        message += " while searching for the device";
    } else if (phase == RunPhase::Finishing) {
        message +=
            " after the last page, before the finish command: the device on " + Port() + " must be upgraded again";
    } else if (pagesSent_ > 0) {
        message +=
            " at " + PageName() + ": the device on " + Port() + " holds a partial image and must be upgraded again";
    } else {
        message += " before the first page: the device on " + Port() +
                   " may have been prepared for the image, and must be upgraded again";
    }
    // The driver has handed over no outcome here, so the form's present one fills the result.
    End(kExitInterrupted, message, form_.Outcome());
}

RunPhase UpgradeRun::Phase() const
{
    // phase_ keeps its last value after the end; the stored result decides.
    return Ended() ? RunPhase::Ended : phase_;
}

RunFigures UpgradeRun::Figures() const
{
    // After the end the stored figures are returned, or the seconds would go on growing with the
    // clock. While the run lasts, BytesSent is whole pages capped at the image's size: if a page
    // held 128 bytes, an image of 300 would make 3 pages, and the figure would go 128, 256, 300
    // rather than 384.
    if (Ended()) return result_->Figures;
    RunFigures figures;
    figures.PagesSent = pagesSent_;
    if (settings_.Image) {
        figures.Pages = settings_.Image->Check.Pages;
        figures.Bytes = settings_.Image->Check.DataBytes;
    }
    // The load check has made sure that the data is one run from a page boundary: every
    // page is full but the last.
    figures.BytesSent = std::min<std::uint64_t>(std::uint64_t{pagesSent_} * kPageDataSize, figures.Bytes);
    figures.Resends = resends_;
    figures.NotProgrammed = notProgrammed_;
    if (started_) figures.Seconds = clock_() - startedAt_;
    if (pagesSent_ > 0) figures.TransferSeconds = clock_() - transferStartedAt_;
    return figures;
}

std::optional<PageWait> UpgradeRun::WaitingPage() const
{
    // Both tests matter: a page on its way is not a wait until the driver has called it overdue.
    if (Phase() != RunPhase::Sending || !overdue_) return std::nullopt;
    PageWait wait;
    wait.Page = pagesSent_;
    wait.PageName = PageName();
    // Counted from the page's first sending, as a resend leaves pageSentAt_ alone.
    wait.Seconds = clock_() - pageSentAt_;
    wait.TimeoutSeconds = settings_.TimeoutMs / 1000.0;
    return wait;
}

std::string UpgradeRun::Port() const
{
    // The port that answered wins. Otherwise, if the last pass ended on B and this one lists only
    // C, tried_ still says B; B is not listed, so C is returned until a probe names a port. With
    // nothing listed the name is empty.
    if (!answeredPort_.empty()) return answeredPort_;
    // Until a probe names a listed port, the port probed last is of an earlier pass.
    if (std::find(listed_.begin(), listed_.end(), tried_) != listed_.end()) return tried_;
    return listed_.empty() ? std::string() : listed_.front();
}

void UpgradeRun::PassStarted(const std::vector<std::string>& ports)
{
    listed_ = ports;
    // Failures to open belong to one pass: a port that opens this time must not be named for an
    // earlier refusal.
    openFailures_.clear();
    leftOut_ = platform_.LeftOut();
    if (!Over()) TellSearch({SearchStep::Kind::Listed, ports, leftOut_, {}, false});
}

void UpgradeRun::Changed(const Element& element, Property property)
{
    // The cast below relies on Text changes coming from a TextElement, so the property is tested
    // first.
    if (!started_ || Over() || property != Property::Text) return;
    const std::string& shown = static_cast<const TextElement&>(element).Text();
    if (&element == &form_.StatusBar1) {
        // Kept even when the text is not told again: RunEnded and EndMessage fall back on it when
        // the outcome gives no reason.
        statusText_ = shown;
        TellWindowText(shown);
    } else if (&element == &form_.Label15 && !shown.empty()) {
        TellWindowText(std::string(text::kBootSoftwareCaption) + shown);
    } else if ((&element == &form_.Label5 || &element == &form_.Label7) && !shown.empty()) {
        // The window's labels out of sight: the identity line, the device's state.
        events_.WindowText(*this, shown);
    }
}

void UpgradeRun::TellSearch(const SearchStep& step)
{
    // Noted whether or not it is told, so that the next pass can compare with it. If passes 1 and
    // 2 both list port A, the second is silent; if pass 3 lists A and B, it is told. The
    // comparison goes back one pass, so a step that was absent for a pass is told again when it
    // returns.
    passSteps_.push_back(step);
    if (std::find(lastPassSteps_.begin(), lastPassSteps_.end(), step) != lastPassSteps_.end()) return;
    events_.Search(*this, step);
}

void UpgradeRun::TellWindowText(const std::string& text)
{
    if (Over()) return;
    // The same rule as for search steps, kept in a list of its own.
    passTexts_.push_back(text);
    if (std::find(lastPassTexts_.begin(), lastPassTexts_.end(), text) != lastPassTexts_.end()) return;
    events_.WindowText(*this, text);
}

void UpgradeRun::NewPass()
{
    lastPassSteps_ = std::move(passSteps_);
    // A moved-from vector has no guaranteed content, so it is cleared before the next pass fills
    // it.
    passSteps_.clear();
    lastPassTexts_ = std::move(passTexts_);
    passTexts_.clear();
}

void UpgradeRun::PassFailed(const RunOutcome& outcome, unsigned pass)
{
    if (Over()) return;
    // The message below is made for one pass, without the number of passes: a number that rises
    // each time would make every message differ from the last and defeat the repeat test in
    // TellSearch.
    const std::optional<int> status = StatusOf(outcome);
    // Why this pass found nothing, told once while it stays the same.
    TellSearch({SearchStep::Kind::PassFailed, {}, {}, EndMessage(outcome, true), status == kExitNoPort});
    // Sent directly, not through TellSearch: waiting is announced after the first pass and not
    // again.
    if (pass == 1) events_.Search(*this, {SearchStep::Kind::Waiting, {}, {}, {}, false});
    // Last, so that the failure just told counts as a step of the pass that is ending.
    NewPass();
}

void UpgradeRun::PageSent(const SentPage& page)
{
    if (Over()) return;
    if (page.Again) {
        // A resend is counted but moves neither the page number nor the time it was sent, so
        // progress does not advance and the wait runs on.
        ++resends_;
        events_.Detail(*this, PageName() + " sent again: the device answered " + DescribeReply(page.Because));
        return;
    }
    // Tested before pagesSent_ changes: 0 means that no page has gone out, and the transfer's
    // clock starts with the first.
    if (pagesSent_ == 0) transferStartedAt_ = clock_();
    // The page's number serves as the count of pages sent.
    pagesSent_ = page.Page;
    pageAddress_ = page.Address;
    phase_ = RunPhase::Sending;
    overdue_ = false;
    pageSentAt_ = clock_();
    events_.PageSent(*this);
}

void UpgradeRun::ReplyHeard(const HeardReply& reply)
{
    // Cleared ahead of the tests below, since an answer to the page ends the wait even when there
    // is nothing to tell.
    if (reply.PageAnswered) overdue_ = false;
    if (Over() || pagesSent_ == 0 || !IsErrorReply(reply.Text)) return;
    std::string text = PageName() + ": the device answered " + DescribeReply(reply.Text) + "; waiting";
    // A timeout of 0 leaves the limit out of the sentence; 2500 ms is worded as 2.5 seconds.
    if (settings_.TimeoutMs > 0) text += " up to " + SecondsText(settings_.TimeoutMs / 1000.0);
    events_.ErrorReply(*this, text + " for it to take the page");
}

void UpgradeRun::RunEnded(const RunOutcome& outcome)
{
    if (Over()) return;
    // Set first, as the messages below name the device through Port().
    if (outcome.DeviceAnswered) answeredPort_ = outcome.Port;
    // Ended once it answered, before anything else was sent to it: not the boot software
    // the image is for.
    if (!settings_.ExpectedBoot.empty() && outcome.DeviceAnswered && outcome.Ending == RunEnding::None &&
        outcome.BootVersion != settings_.ExpectedBoot) {
        End(kExitWrongBoot,
            "the device on " + outcome.Port + " has " + BootWords(outcome.BootVersion) + ", not " +
                settings_.ExpectedBoot + " as --expect-boot asks: " +
                (settings_.ProbeOnly ? "it was probed only" : "nothing but the probe was sent to it"),
            outcome);
        return;
    }
    // Comes after the boot software's test, or a probe that found the wrong version would end as
    // done.
    if (settings_.ProbeOnly && outcome.DeviceAnswered) {
        End(kExitDone, "found the device on " + outcome.Port + ", " + BootWords(outcome.BootVersion), outcome);
        return;
    }
    // An empty status means that the ending has no exit status of its own.
    const std::optional<int> status = StatusOf(outcome);
    // Stopped without saying how: the window's status line tells what there is to tell.
    if (!status) return End(kExitFailed, statusText_, outcome);
    End(*status, EndMessage(outcome), outcome);
}

std::string UpgradeRun::PageName() const
{
    // Names the page sent last, with the address noted in PageSent.
    return PageWords(pagesSent_, Figures().Pages, pageAddress_);
}

std::string UpgradeRun::AtPage() const
{
    // Begins with a space so that it can be put straight after other words; empty before the first
    // page.
    return pagesSent_ > 0 ? " at " + PageName() : std::string();
}

std::optional<int> UpgradeRun::StatusOf(const RunOutcome& outcome) const
{
    // Silence on the ports that did open does not hide a port that is missing: one such port is
    // enough to change the status.
    if (outcome.Ending == RunEnding::NoAnswer && !MissingPorts().empty()) return kExitNoPort;
    return ExitStatusOf(outcome.Ending);
}

std::vector<std::string> UpgradeRun::MissingPorts() const
{
    std::vector<std::string> missing;
    // Without the PortMissing function no failure counts as a missing port, and each is worded as
    // an ordinary fault.
    if (!settings_.PortMissing) return missing;
    for (const PortFault& failure : openFailures_)
        if (settings_.PortMissing(failure)) missing.push_back(failure.Port);
    return missing;
}

std::string UpgradeRun::EndMessage(const RunOutcome& outcome, bool onePass) const
{
    // The cases draw on the lists of the latest pass as well as on the outcome, so they describe
    // that pass and not the whole search.
    const std::uint32_t pages = Figures().Pages;
    switch (outcome.Ending) {
    case RunEnding::Done:
        return "the device on " + Port() + " took all " + std::to_string(pages) + " pages and the finish command";
    case RunEnding::NoPort:
        if (leftOut_.empty()) return "no serial port found";
        return "no serial port to search: " + [this] {
            std::vector<std::string> named;
            for (const LeftOutPort& port : leftOut_) named.push_back(port.Port + " is " + port.Why);
            return Joined(named);
        }() + ", which the search leaves alone";
    case RunEnding::NoAnswer: {
        // The probe reached only the ports that could be opened; the others are named
        // with why not.
        std::vector<std::string> probed = listed_;
        // Say A, B and C are listed, A does not exist and C cannot be opened. Only B stays in
        // probed, and the message reads: A does not exist; no device answered the probe on B; then
        // the words for C's fault.
        std::erase_if(probed, [this](const std::string& port) {
            return std::any_of(openFailures_.begin(), openFailures_.end(),
                               [&](const PortFault& failure) { return failure.Port == port; });
        });
        // Ports that do not exist first: they decide the status.
        std::vector<std::string> parts;
        const std::vector<std::string> missing = MissingPorts();
        if (!missing.empty())
            parts.push_back(JoinedWithAnd(missing) + (missing.size() == 1 ? " does not exist" : " do not exist"));
        if (!probed.empty())
            parts.push_back(
                "no device answered the probe on " + Joined(probed) +
                (driver_.Passes() > 1 && !onePass ? " in " + std::to_string(driver_.Passes()) + " passes" : ""));
        for (const PortFault& failure : openFailures_)
            if (std::find(missing.begin(), missing.end(), failure.Port) == missing.end())
                parts.push_back(PortFaultWords(failure));
        std::string message;
        for (const std::string& part : parts) message += (message.empty() ? "" : "; ") + part;
        return message;
    }
    case RunEnding::ChecksumStop:
        return "a record of the image failed its checksum during the transfer: " + PageName() + " was not sent";
    case RunEnding::PageRefused:
        return "the device on " + Port() + " did not take " + PageName() + " within " +
               SecondsText(settings_.TimeoutMs / 1000.0) + ": it answered " +
               (outcome.LastSaid ? DescribeReply(*outcome.LastSaid) : std::string("nothing"));
    case RunEnding::PageUnanswered:
        // A page number of 0 means that no restart was noticed.
        if (outcome.RestartedAtPage > 0)
            return "the device on " + Port() + " answered page " + std::to_string(outcome.RestartedAtPage) +
                   (outcome.RestartedAfterAnswer ? ", then sent its identity" : " with its identity") +
                   ", as a device that has reset does, and stopped answering at " + PageName();
        return "the device on " + Port() + " stopped answering at " + PageName() + ": nothing came within " +
               SecondsText(settings_.TimeoutMs / 1000.0);
    case RunEnding::NotProgrammed:
        return "the device on " + Port() + " answered \"N\" (" + std::string(text::kNotProgrammed) + ") for " +
               std::to_string(outcome.NotProgrammed) + " of " + std::to_string(pages) +
               " pages: it does not hold the image";
    case RunEnding::PortUnavailable:
        // No port of the search could be opened: each one's reason.
        if (openFailures_.size() > 1) {
            // With several refusals every port gets its reason; a single one goes on to the next
            // case, which words the outcome's own failure.
            std::string message;
            for (const PortFault& failure : openFailures_)
                message += (message.empty() ? "" : "; ") + PortFaultWords(failure);
            return message;
        }
        [[fallthrough]];
    case RunEnding::PortFailure:
        if (outcome.Failure) return PortFaultWords(*outcome.Failure, AtPage());
        return outcome.FaultText;
    case RunEnding::Fault:
        return outcome.FaultText;
    case RunEnding::BadFileName:
    case RunEnding::NoSuchFile:
    case RunEnding::InvalidFile:
        // The load's own result: the run's one load of the file refused it.
        if (settings_.Image) return FileRefusal(settings_.File, *settings_.Image);
        break;
    case RunEnding::None:
        break;
    }
    // Reached when the outcome has no words of its own, or when a file was refused and there is no
    // load result to explain it.
    return statusText_;
}

void UpgradeRun::End(int status, std::string message, const RunOutcome& outcome)
{
    RunResult result;
    result.Status = status;
    result.Ending = outcome.Ending;
    result.ProbeOnly = settings_.ProbeOnly;
    result.Port = Port();
    result.Message = std::move(message);
    result.BootVersion = outcome.BootVersion;
    result.DeviceAnswered = outcome.DeviceAnswered || !outcome.BootVersion.empty();
    result.LeftOut = leftOut_;
    result.EchoingPorts = outcome.EchoingPorts;
    result.Failure = outcome.Failure;
    result.OpenFailures = openFailures_;
    result.BaudRate = outcome.BaudRate;
    result.StartedAt = startedAtWall_;
    result.EndedAt = settings_.WallClock ? settings_.WallClock() : 0;
    // Taken while result_ is still empty, or Figures would return a stored copy instead of reading
    // the clock.
    result.Figures = Figures();
    result.Attempt = settings_.Attempt;
    result.Attempts = settings_.Attempts;
    // Asked after the fields above are filled, because the advice is worked out from the result; a
    // run that is done needs none.
    if (settings_.Advice && status != kExitDone) result.Advice = settings_.Advice(result);
    // Stored before the observer is told, so that Phase and Figures already give the final state
    // inside Ended.
    result_ = std::move(result);
    events_.Ended(*this);
}

}  // namespace quillon
