#include "flash/UpgradeRun.h"

#include <algorithm>
#include <cmath>

#include "flash/FileCheck.h"
#include "flash/Joined.h"
#include "flash/RunWords.h"
#include "image/HexLoader.h"
#include "link/Protocol.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

// A pause between the passes of a search, so that a machine without ports is not asked
// for its list again and again at once.
constexpr unsigned kPassPauseMs = 500;
// A page's wait for its answer is told each second, once it has lasted this much longer
// than the line takes to carry the page.
constexpr unsigned kWaitTickMs = 1000;
constexpr double kOverdueSeconds = 1;

bool IsErrorReply(const std::string& line)
{
    return line.size() == protocol::kShortReplyLength && line[0] == protocol::kReplyError;
}

// What a reply line is to the logic, for a message.
std::string DescribeReply(const std::string& line)
{
    if (IsErrorReply(line)) return "\"" + line + "\", an error reply";
    return "\"" + line + "\", a reply it does not take for the page";
}

}  // namespace

UpgradeRun::UpgradeRun(Platform& machine, RunSettings settings, RunEvents& events, Clock clock)
    : settings_(std::move(settings)),
      events_(events),
      clock_(std::move(clock)),
      platform_(machine, settings_.LeftOutPorts, settings_.OnlyPorts),
      form_(platform_, settings_.Arguments),
      nextPass_(machine.NewTimer()),
      waitTick_(machine.NewTimer())
{
    for (Element* element : form_.Elements())
        element->Changed = [this](const Element& changed, Property property) { Changed(changed, property); };
    form_.EventHandled = [this] {
        NoteNotProgrammed();
        CheckEnded();
    };
    form_.Search.PortsListed = [this](const std::vector<std::string>& ports) { PortsListed(ports); };
    form_.Search.Probing = [this](const std::string& port) {
        if (!Over()) TellSearch({SearchStep::Kind::Probing, {port}, {}, {}, false});
    };
    form_.Search.Echoes = [this](const std::string& port) {
        if (!Over())
            events_.Detail(*this, port +
                                      " echoes every byte sent, as a half-duplex (RS-485) adapter does: the echo is "
                                      "left aside and the device is heard behind it");
    };
    form_.Search.Answered = [this](const std::string&, const std::string&) {
        if (!Over() && !settings_.ProbeOnly) events_.Found(*this);
    };
    platform_.ExceptionShown = [this](const std::string& message) {
        failureMessage_ = message;
        CheckEnded();
    };
    platform_.MessageShown = [this](const std::string& message) { TellWindowText(message); };
    if (LineTap* tap = platform_.Tap()) {
        tap->PageWritten = [this] { PageWritten(); };
        tap->ReplyRead = [this](const std::string& line) { ReplyRead(line); };
        tap->Noted = [this](const std::string& note) {
            if (!Over()) events_.Detail(*this, note);
        };
        tap->OpenFailed = [this](const std::string& name, const PortError& failure) {
            openFailures_.push_back({PortOperation::Open, name, failure.ErrorCode(), failure.Explanation()});
        };
        tap->Trace = settings_.Trace;
    }
    form_.PageTimeoutMs = settings_.TimeoutMs;
    nextPass_->SetInterval(kPassPauseMs);
    nextPass_->OnTimer = [this] { StartPass(); };
    waitTick_->SetInterval(kWaitTickMs);
    waitTick_->OnTimer = [this] { WaitTick(); };
    form_.Edit1.SetText(settings_.File);
}

UpgradeRun::~UpgradeRun()
{
    nextPass_->OnTimer = nullptr;
    waitTick_->OnTimer = nullptr;
    form_.EventHandled = nullptr;
    form_.Search = {};
    for (Element* element : form_.Elements()) element->Changed = nullptr;
}

void UpgradeRun::Start()
{
    started_ = true;
    startedAt_ = clock_();
    startedAtWall_ = settings_.WallClock ? settings_.WallClock() : 0;
    form_.Dispatch(&TForm1::Button4Click);
}

void UpgradeRun::Stop()
{
    if (!started_ || Over()) return;
    stopped_ = true;
    nextPass_->SetEnabled(false);
    waitTick_->SetEnabled(false);
    form_.Halt();
}

void UpgradeRun::Interrupt()
{
    if (!started_ || Over()) return;
    const RunPhase phase = Phase();
    form_.Halt();
    std::string message = "interrupted";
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
    End(kExitInterrupted, message);
}

RunPhase UpgradeRun::Phase() const
{
    if (Ended()) return RunPhase::Ended;
    if (pagesSent_ > 0) return form_.State.TransferActive ? RunPhase::Sending : RunPhase::Finishing;
    if (!form_.State.AnsweredPort.empty()) return RunPhase::Found;
    return RunPhase::Searching;
}

RunFigures UpgradeRun::Figures() const
{
    if (Ended()) return result_->Figures;
    RunFigures figures;
    figures.PagesSent = pagesSent_;
    figures.Pages = settings_.Pages;
    figures.Bytes = settings_.DataBytes;
    // The load check has made sure that the data is one run from a page boundary: every
    // page is full but the last.
    figures.BytesSent = std::min<std::uint64_t>(std::uint64_t{pagesSent_} * kPageDataSize, figures.Bytes);
    figures.Resends = resends_;
    figures.NotProgrammed = form_.State.NotProgrammedPages;
    if (started_) figures.Seconds = clock_() - startedAt_;
    if (pagesSent_ > 0) figures.TransferSeconds = clock_() - transferStartedAt_;
    return figures;
}

std::optional<PageWait> UpgradeRun::WaitingPage() const
{
    if (Phase() != RunPhase::Sending || form_.State.DeviceReady) return std::nullopt;
    PageWait wait;
    wait.Page = pagesSent_;
    wait.PageName = PageName();
    wait.Seconds = clock_() - pageSentAt_;
    wait.TimeoutSeconds = settings_.TimeoutMs / 1000.0;
    if (wait.Seconds < CarriedSeconds() + kOverdueSeconds) return std::nullopt;
    return wait;
}

std::string UpgradeRun::Port() const
{
    if (!form_.State.AnsweredPort.empty()) return form_.State.AnsweredPort;
    // Until a probe names a listed port, the logic's port holds a default name only.
    const std::vector<std::string>& listed = form_.State.PortNames;
    const std::string& named = form_.ComPort1->Port();
    if (std::find(listed.begin(), listed.end(), named) != listed.end()) return named;
    return listed.empty() ? std::string() : listed.front();
}

void UpgradeRun::PortsListed(const std::vector<std::string>& ports)
{
    probed_ = ports;
    openFailures_.clear();
    leftOut_ = platform_.LeftOut();
    if (!Over()) TellSearch({SearchStep::Kind::Listed, ports, leftOut_, {}, false});
}

void UpgradeRun::Changed(const Element& element, Property property)
{
    if (!started_ || Over()) return;
    if (&element == &form_.StatusBar1 && property == Property::Text) {
        TellWindowText(form_.StatusBar1.Text());
    } else if (&element == &form_.Label15 && form_.Label15.Visible() && !form_.Label15.Text().empty()) {
        TellWindowText(std::string(text::kBootSoftwareCaption) + form_.Label15.Text());
    } else if ((&element == &form_.Label5 || &element == &form_.Label7) && property == Property::Text) {
        // The window's labels out of sight: the identity line, the device's state.
        const std::string& shown = static_cast<const TextElement&>(element).Text();
        if (!shown.empty()) events_.WindowText(*this, shown);
    }
}

void UpgradeRun::CheckEnded()
{
    if (!started_ || Over() || passPending_) return;
    if (settings_.ProbeOnly && !form_.State.AnsweredPort.empty()) {
        // The query has its answer: nothing more goes to the device.
        form_.Halt();
        End(kExitDone, "found the device on " + form_.State.AnsweredPort + ", " + BootWords(BootVersion()));
        return;
    }
    const std::optional<int> logicStatus = ExitStatusOf(form_.State.Ending);
    if (!logicStatus) {
        // Stopped without saying how: nothing would ever move the run on.
        if (form_.Idle()) End(kExitFailed, form_.StatusBar1.Text());
        return;
    }
    const std::optional<int> status = StatusOf(*logicStatus);
    if (MaySearchAgain(*status)) {
        // Why this pass found nothing, told once while it stays the same.
        TellSearch({SearchStep::Kind::PassFailed, {}, {}, EndMessage(true), *status == kExitNoPort});
        SearchAgain();
        return;
    }
    End(*status, EndMessage());
}

void UpgradeRun::TellSearch(const SearchStep& step)
{
    passSteps_.push_back(step);
    if (std::find(lastPassSteps_.begin(), lastPassSteps_.end(), step) != lastPassSteps_.end()) return;
    events_.Search(*this, step);
}

void UpgradeRun::TellWindowText(const std::string& text)
{
    if (Over()) return;
    passTexts_.push_back(text);
    if (std::find(lastPassTexts_.begin(), lastPassTexts_.end(), text) != lastPassTexts_.end()) return;
    events_.WindowText(*this, text);
}

bool UpgradeRun::MaySearchAgain(int status) const
{
    if ((status != kExitNoPort && status != kExitNoDevice) || !form_.State.AnsweredPort.empty() ||
        !form_.State.BootVersion.empty())
        return false;
    return clock_() - startedAt_ < settings_.WaitSeconds;
}

void UpgradeRun::SearchAgain()
{
    if (passes_ == 1) events_.Search(*this, {SearchStep::Kind::Waiting, {}, {}, {}, false});
    passPending_ = true;
    nextPass_->SetEnabled(true);
}

void UpgradeRun::StartPass()
{
    nextPass_->SetEnabled(false);
    passPending_ = false;
    ++passes_;
    failureMessage_.clear();
    lastPassSteps_ = std::move(passSteps_);
    passSteps_.clear();
    lastPassTexts_ = std::move(passTexts_);
    passTexts_.clear();
    // As the user would go on in the window: the ERROR picture after no port, UPGRADE otherwise.
    form_.Dispatch(form_.Red.Visible() ? &TForm1::RedClick : &TForm1::Button4Click);
}

void UpgradeRun::PageWritten()
{
    if (Over()) return;
    // The logic counts each page once, at its first send: a write that leaves the count
    // as it was sends the page again.
    if (form_.State.PagesSent == pagesSent_) {
        ++resends_;
        events_.Detail(*this, PageName() + " sent again: the device answered " +
                                  (lastReply_ ? DescribeReply(*lastReply_) : std::string("nothing")));
        return;
    }
    if (pagesSent_ == 0) transferStartedAt_ = clock_();
    pagesSent_ = form_.State.PagesSent;
    lastReply_.reset();
    pageSentAt_ = clock_();
    // The first tick when the answer becomes overdue, then one each second.
    waitTick_->SetEnabled(false);
    waitTick_->SetInterval(static_cast<unsigned>(std::ceil((CarriedSeconds() + kOverdueSeconds) * 1000)));
    waitTick_->SetEnabled(true);
    events_.PageSent(*this);
}

double UpgradeRun::CarriedSeconds() const
{
    // The page's characters and its frame, ten bits each on the line.
    return static_cast<double>(protocol::kPageFrameLength) * 10 / form_.ComPort1->BaudRate();
}

void UpgradeRun::WaitTick()
{
    if (Over() || Phase() != RunPhase::Sending) {
        waitTick_->SetEnabled(false);
        return;
    }
    waitTick_->SetInterval(kWaitTickMs);
    if (WaitingPage()) events_.PageWaiting(*this);
}

void UpgradeRun::ReplyRead(const std::string& line)
{
    if (Over() || pagesSent_ == 0) return;
    lastReply_ = line;
    if (!IsErrorReply(line)) return;
    std::string text = PageName() + ": the device answered " + DescribeReply(line) + "; waiting";
    if (settings_.TimeoutMs > 0) text += " up to " + SecondsText(settings_.TimeoutMs / 1000.0);
    events_.ErrorReply(*this, text + " for it to take the page");
}

void UpgradeRun::NoteNotProgrammed()
{
    const std::uint32_t counted = form_.State.NotProgrammedPages;
    if (Over() || counted == notProgrammedTold_) return;
    notProgrammedTold_ = counted;
    // Each reply is one event: the page is the one written last.
    events_.Detail(*this, PageName() + ": the device answered \"N\", " + std::string(text::kNotProgrammed));
}

std::string UpgradeRun::PageName() const
{
    return PageWords(pagesSent_, settings_.Pages, form_.State.LastPageAddress);
}

std::string UpgradeRun::AtPage() const
{
    return pagesSent_ > 0 ? " at " + PageName() : std::string();
}

int UpgradeRun::StatusOf(int logicStatus) const
{
    if (form_.State.Ending == RunEnding::NoAnswer && !MissingPorts().empty()) return kExitNoPort;
    return logicStatus;
}

std::vector<std::string> UpgradeRun::MissingPorts() const
{
    std::vector<std::string> missing;
    if (!settings_.PortMissing) return missing;
    for (const PortFault& failure : openFailures_)
        if (settings_.PortMissing(failure)) missing.push_back(failure.Port);
    return missing;
}

std::string UpgradeRun::EndMessage(bool onePass) const
{
    const UpgradeState& s = form_.State;
    switch (s.Ending) {
    case RunEnding::Done:
        return "the device on " + Port() + " took all " + std::to_string(settings_.Pages) +
               " pages and the finish command";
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
        std::vector<std::string> probed = probed_;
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
            parts.push_back("no device answered the probe on " + Joined(probed) +
                            (passes_ > 1 && !onePass ? " in " + std::to_string(passes_) + " passes" : ""));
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
               (lastReply_ ? DescribeReply(*lastReply_) : std::string("nothing"));
    case RunEnding::PageUnanswered:
        if (s.RestartedAtPage > 0)
            return "the device on " + Port() + " answered page " + std::to_string(s.RestartedAtPage) +
                   " with its identity, as a device that has reset does, and stopped answering at " + PageName();
        return "the device on " + Port() + " stopped answering at " + PageName() + ": nothing came within " +
               SecondsText(settings_.TimeoutMs / 1000.0);
    case RunEnding::NotProgrammed:
        return "the device on " + Port() + " answered \"N\" (" + std::string(text::kNotProgrammed) + ") for " +
               std::to_string(s.NotProgrammedPages) + " of " + std::to_string(settings_.Pages) +
               " pages: it does not hold the image";
    case RunEnding::PortUnavailable:
        // No port of the search could be opened: each one's reason.
        if (openFailures_.size() > 1) {
            std::string message;
            for (const PortFault& failure : openFailures_)
                message += (message.empty() ? "" : "; ") + PortFaultWords(failure);
            return message;
        }
        [[fallthrough]];
    case RunEnding::PortFailure:
        if (s.Failure) return PortFaultWords(*s.Failure, AtPage());
        return failureMessage_;
    case RunEnding::Fault:
        return failureMessage_;
    case RunEnding::BadFileName:
    case RunEnding::NoSuchFile:
    case RunEnding::InvalidFile: {
        // The file was checked before the run: it has changed since.
        const std::string refusal = FileRefusal(settings_.File, LoadHexFile(settings_.File));
        return refusal.empty() ? settings_.File + ": the file changed while the command ran" : refusal;
    }
    case RunEnding::None:
        break;
    }
    return form_.StatusBar1.Text();
}

void UpgradeRun::End(int status, std::string message)
{
    nextPass_->SetEnabled(false);
    waitTick_->SetEnabled(false);
    RunResult result;
    result.Status = status;
    result.Ending = form_.State.Ending;
    result.ProbeOnly = settings_.ProbeOnly;
    result.Port = Port();
    result.Message = std::move(message);
    result.BootVersion = form_.State.BootVersion;
    result.DeviceAnswered = !form_.State.AnsweredPort.empty() || !form_.State.BootVersion.empty();
    result.LeftOut = leftOut_;
    result.EchoingPorts = form_.State.EchoingPorts;
    result.Failure = form_.State.Failure;
    result.OpenFailures = openFailures_;
    result.BaudRate = form_.ComPort1->BaudRate();
    result.StartedAt = startedAtWall_;
    result.EndedAt = settings_.WallClock ? settings_.WallClock() : 0;
    result.Figures = Figures();
    if (settings_.Advice && status != kExitDone) result.Advice = settings_.Advice(result);
    result_ = std::move(result);
    events_.Ended(*this);
}

}  // namespace quillon
