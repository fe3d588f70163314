#include "flash/UpgradeRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flash/Joined.h"
#include "link/Protocol.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

// The page address (AddressHigh, AddressLow) leads a page's text: its first four characters.
constexpr std::size_t kAddressDigits = 4;

// A pause between the passes of a search, so that a machine without ports is not asked
// for its list again and again at once.
constexpr unsigned kPassPauseMs = 500;

std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// What a reply line is to the logic, for a message.
std::string DescribeReply(const std::string& line)
{
    if (line.size() == protocol::kShortReplyLength && line[0] == protocol::kReplyError)
        return "\"" + line + "\", an error reply";
    return "\"" + line + "\", a reply it does not take for the page";
}

}  // namespace

UpgradeRun::UpgradeRun(Platform& machine, RunSettings settings, RunEvents& events, Clock clock)
    : settings_(std::move(settings)),
      events_(events),
      clock_(std::move(clock)),
      platform_(machine),
      form_(platform_, settings_.Arguments),
      nextPass_(machine.NewTimer())
{
    for (Element* element : form_.Elements())
        element->Changed = [this](const Element& changed, Property property) { Changed(changed, property); };
    form_.EventHandled = [this] {
        NoteNotProgrammed();
        CheckEnded();
    };
    platform_.ExceptionShown = [this](const std::string& message) {
        failureMessage_ = message;
        CheckEnded();
    };
    platform_.MessageShown = [this](const std::string& message) { events_.Status(*this, message); };
    if (LineTap* tap = platform_.Tap()) {
        tap->PageWritten = [this](std::string_view page) { PageWritten(page); };
        tap->ReplyRead = [this](const std::string& line) { ReplyRead(line); };
        tap->Noted = [this](const std::string& note) { events_.Detail(*this, note); };
        tap->Trace = settings_.Trace;
    }
    form_.PageTimeoutMs = settings_.TimeoutMs;
    nextPass_->SetInterval(kPassPauseMs);
    nextPass_->OnTimer = [this] { StartPass(); };
    form_.Edit1.SetText(settings_.File);
}

UpgradeRun::~UpgradeRun()
{
    nextPass_->OnTimer = nullptr;
    form_.EventHandled = nullptr;
    for (Element* element : form_.Elements()) element->Changed = nullptr;
}

void UpgradeRun::Start()
{
    started_ = true;
    startedAt_ = clock_();
    form_.Dispatch(&TForm1::Button4Click);
}

void UpgradeRun::Interrupt()
{
    if (started_ && !Ended()) End(kExitInterrupted, "interrupted");
}

RunPhase UpgradeRun::Phase() const
{
    if (Ended()) return RunPhase::Ended;
    if (pagesSent_ > 0) return form_.State.TransferActive ? RunPhase::Sending : RunPhase::Finishing;
    if (!form_.State.AnsweredPort.empty()) return RunPhase::Found;
    return RunPhase::Searching;
}

bool UpgradeRun::SearchGoesOn() const
{
    return Phase() == RunPhase::Searching && form_.State.BootVersion.empty() && form_.State.Ending == RunEnding::None;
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

std::string UpgradeRun::Port() const
{
    if (!form_.State.AnsweredPort.empty()) return form_.State.AnsweredPort;
    // Until a probe names a listed port, the logic's port holds a default name only.
    const std::vector<std::string>& listed = form_.State.PortNames;
    const std::string& named = form_.ComPort1->Port();
    if (std::find(listed.begin(), listed.end(), named) != listed.end()) return named;
    return listed.empty() ? std::string() : listed.front();
}

void UpgradeRun::Changed(const Element& element, Property property)
{
    if (!started_ || Ended()) return;
    if (&element == &form_.StatusBar1 && property == Property::Text) {
        TellStatus(form_.StatusBar1.Text());
    } else if (&element == &form_.Label15 && form_.Label15.Visible() && !form_.Label15.Text().empty()) {
        events_.Status(*this, std::string(text::kBootSoftwareCaption) + form_.Label15.Text());
    } else if ((&element == &form_.Label5 || &element == &form_.Label7) && property == Property::Text) {
        const std::string& shown = static_cast<const TextElement&>(element).Text();
        if (!shown.empty()) events_.Detail(*this, shown);
    }
}

void UpgradeRun::CheckEnded()
{
    if (!started_ || Ended() || passPending_) return;
    const std::optional<int> status = ExitStatusOf(form_.State.Ending);
    if (!status) {
        // Stopped without saying how: nothing would ever move the run on.
        if (form_.Idle()) End(kExitFailed, form_.StatusBar1.Text());
        return;
    }
    if (MaySearchAgain(*status)) {
        if (!failureMessage_.empty()) TellStatus(failureMessage_);  // why this pass found nothing, once
        SearchAgain();
        return;
    }
    End(*status, EndMessage());
}

void UpgradeRun::TellStatus(const std::string& text)
{
    passTexts_.push_back(text);
    if (std::find(lastPassTexts_.begin(), lastPassTexts_.end(), text) != lastPassTexts_.end()) return;
    events_.Status(*this, text);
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
    if (passes_ == 1) {
        events_.Status(
            *this, std::isinf(settings_.WaitSeconds)
                       ? std::string("No device yet: searching until one answers")
                       : "No device yet: searching until one answers, for up to " + SecondsText(settings_.WaitSeconds));
    }
    passPending_ = true;
    nextPass_->SetEnabled(true);
}

void UpgradeRun::StartPass()
{
    nextPass_->SetEnabled(false);
    passPending_ = false;
    ++passes_;
    failureMessage_.clear();
    lastPassTexts_ = std::move(passTexts_);
    passTexts_.clear();
    // As the user would go on in the window: the ERROR picture after no port, UPGRADE otherwise.
    form_.Dispatch(form_.Red.Visible() ? &TForm1::RedClick : &TForm1::Button4Click);
}

void UpgradeRun::PageWritten(std::string_view page)
{
    if (Ended()) return;
    if (page == lastPage_) {
        ++resends_;
        events_.Detail(*this, PageName() + " sent again: the device answered " +
                                  (lastReply_ ? DescribeReply(*lastReply_) : std::string("nothing")));
        return;
    }
    if (pagesSent_ == 0) transferStartedAt_ = clock_();
    ++pagesSent_;
    lastPage_ = page;
    lastReply_.reset();
    events_.PageSent(*this);
}

void UpgradeRun::ReplyRead(const std::string& line)
{
    if (Ended() || pagesSent_ == 0) return;
    lastReply_ = line;
    if (line.size() == protocol::kShortReplyLength && line[0] == protocol::kReplyError)
        events_.Detail(*this, PageName() + ": the device answered " + DescribeReply(line));
}

void UpgradeRun::NoteNotProgrammed()
{
    const std::uint32_t counted = form_.State.NotProgrammedPages;
    if (Ended() || counted == notProgrammedTold_) return;
    notProgrammedTold_ = counted;
    // Each reply is one event: the page is the one written last.
    events_.Detail(*this, PageName() + ": the device answered \"N\", " + std::string(text::kNotProgrammed));
}

std::string UpgradeRun::PageName() const
{
    return "page " + std::to_string(pagesSent_) + " of " + std::to_string(settings_.Pages) + " (page address " +
           lastPage_.substr(0, kAddressDigits) + ")";
}

std::string UpgradeRun::EndMessage() const
{
    switch (form_.State.Ending) {
    case RunEnding::Done:
        return std::string(text::kProgramComplete);
    case RunEnding::NoPort:
        return "no serial port found";
    case RunEnding::NoAnswer:
        return "no device answered the probe on " + Joined(form_.ListBox1.Items()) +
               (passes_ > 1 ? " in " + std::to_string(passes_) + " passes" : "");
    case RunEnding::ChecksumStop:
        return "a record of the image failed its checksum during the transfer: " + PageName() + " was not sent";
    case RunEnding::PageRefused:
    case RunEnding::PageUnanswered:
        return PageName() + " was not taken within " + SecondsText(settings_.TimeoutMs / 1000.0) + ": " +
               (lastReply_ ? "the device answered " + DescribeReply(*lastReply_) : "the device said nothing");
    case RunEnding::PortUnavailable:
    case RunEnding::PortFailure:
    case RunEnding::Fault:
        return failureMessage_;
    case RunEnding::None:
    case RunEnding::BadFileName:
    case RunEnding::NoSuchFile:
    case RunEnding::InvalidFile:
        break;
    }
    return form_.StatusBar1.Text();
}

void UpgradeRun::End(int status, std::string message)
{
    nextPass_->SetEnabled(false);
    RunResult result;
    result.Status = status;
    result.Port = Port();
    if (settings_.Advice && status != kExitDone) result.Advice = settings_.Advice(status, result.Port, message);
    result.Message = std::move(message);
    result.BootVersion = form_.State.BootVersion;
    result.DeviceAnswered = !form_.State.AnsweredPort.empty() || !form_.State.BootVersion.empty();
    result.Figures = Figures();
    result_ = std::move(result);
    events_.Ended(*this);
}

}  // namespace quillon
