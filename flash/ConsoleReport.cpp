#include "flash/ConsoleReport.h"

#include <algorithm>

#include "flash/ProgressText.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

constexpr double kRedrawSeconds = 0.1;  // the progress line is drawn no more often than this
constexpr const char* kEraseLine = "\r\x1b[K";

std::string GangState(const UpgradeRun& run)
{
    switch (run.Phase()) {
    case RunPhase::Searching:
        return "searching";
    case RunPhase::Found:
        return "found";
    case RunPhase::Sending:
        return std::to_string(run.Figures().PagesSent * 100ull / std::max(run.Figures().Pages, 1u)) + " %";
    case RunPhase::Finishing:
        return "finishing";
    case RunPhase::Ended:
        break;
    }
    return {};
}

// ", 3 pages NOT programmed" when the device answered "N" for any page; otherwise nothing.
std::string NotProgrammedNote(const RunFigures& figures)
{
    if (figures.NotProgrammed == 0) return {};
    return ", " + std::to_string(figures.NotProgrammed) + (figures.NotProgrammed == 1 ? " page " : " pages ") +
           std::string(text::kNotProgrammed);
}

}  // namespace

ConsoleReport::ConsoleReport(std::ostream& out, std::ostream& err, ReportStyle style, Clock clock, JsonRecord json)
    : out_(out), err_(err), style_(style), clock_(std::move(clock)), json_(std::move(json))
{
}

std::string ConsoleReport::GangResultLine(const RunResult& result)
{
    if (result.Status == kExitDone) {
        return result.Port + ": " + std::string(text::kOutcomeDone) + ", " + std::to_string(result.Figures.PagesSent) +
               " pages in " + ClockText(result.Figures.Seconds) + NotProgrammedNote(result.Figures);
    }
    return result.Port + ": " + std::string(text::kOutcomeError) + " " + std::to_string(result.Status) +
           NotProgrammedNote(result.Figures) + ", " + result.Message;
}

ConsoleReport::Shown& ConsoleReport::Entry(const UpgradeRun& run)
{
    for (Shown& shown : shown_)
        if (shown.Run == &run) return shown;
    shown_.push_back(Shown{&run, shown_.size(), {}, 0});
    return shown_.back();
}

void ConsoleReport::Follow(const UpgradeRun& run, std::size_t order)
{
    Entry(run).Order = order;
    std::stable_sort(shown_.begin(), shown_.end(), [](const Shown& a, const Shown& b) { return a.Order < b.Order; });
}

void ConsoleReport::Forget(const UpgradeRun& run)
{
    std::erase_if(shown_, [&](const Shown& shown) { return shown.Run == &run; });
}

void ConsoleReport::Status(const UpgradeRun& run, const std::string& text)
{
    Entry(run).Status = text;
    if (style_.Quiet) return;
    if (style_.Json || style_.Gang) {
        if (style_.Verbose) Lasting(run, text, style_.Json);
        Redraw();
        return;
    }
    if (Drawing() && run.SearchGoesOn()) {
        Redraw();
        return;
    }
    Lasting(run, text);
    // Until the first page, the line says that the device has been found.
    if (run.Phase() == RunPhase::Found) Redraw();
}

void ConsoleReport::Detail(const UpgradeRun& run, const std::string& text)
{
    if (style_.Verbose && !style_.Quiet) Lasting(run, text, style_.Json);
}

void ConsoleReport::PageSent(const UpgradeRun& run)
{
    if (style_.Quiet || style_.Json) return;
    const RunFigures figures = run.Figures();
    if (Drawing()) {
        if (drawnAt_ < 0 || clock_() - drawnAt_ >= kRedrawSeconds || figures.PagesSent == figures.Pages) Redraw();
        return;
    }
    if (style_.Gang) return;
    Shown& shown = Entry(run);
    if (const auto line = PlainProgressLine(shown.Tenths, figures)) {
        shown.Tenths = TenthsSent(figures);
        out_ << *line << std::endl;
    }
}

void ConsoleReport::Ended(const UpgradeRun& run)
{
    const RunResult& result = run.Result();
    ClearLine();
    const bool failed = result.Status != kExitDone;
    if (failed) {  // a reason is never kept back, --quiet or not
        const std::string who = "quillon-flash: " + (style_.Gang ? result.Port + ": " : "");
        // A gang's failure has its line on stdout; its reason goes there.
        if (!style_.Gang || style_.Json) err_ << who << result.Message << std::endl;
        for (const std::string& advice : result.Advice) err_ << who << advice << std::endl;
    }
    if (style_.Json && json_)
        out_ << json_(run) << std::endl;
    else if (style_.Gang)
        out_ << GangResultLine(result) << std::endl;
    else
        out_ << (failed ? text::kOutcomeError : text::kOutcomeDone) << NotProgrammedNote(result.Figures) << std::endl;
    if (style_.Gang) Redraw();  // the runs still going on
}

void ConsoleReport::Summary(std::size_t done, std::size_t failed)
{
    const std::string line =
        std::to_string(done) + (done == 1 ? " device" : " devices") + " done, " + std::to_string(failed) + " failed";
    if (style_.Json) {
        ClearLine();
        err_ << "quillon-flash: " << line << std::endl;
    } else {
        Print(line);
    }
}

void ConsoleReport::Print(const std::string& line)
{
    ClearLine();
    out_ << line << std::endl;
    drawnAt_ = -1;
}

void ConsoleReport::Lasting(const UpgradeRun& run, const std::string& text, bool toErr)
{
    // The progress line comes back with the next figures, not at once: a lasting text
    // often ends a phase, and the line drawn again would show the one that has passed.
    ClearLine();
    (toErr ? err_ : out_) << (style_.Gang ? run.Port() + ": " : "") << text << std::endl;
    drawnAt_ = -1;
}

void ConsoleReport::Redraw()
{
    if (!Drawing()) return;
    std::string line;
    for (const Shown& shown : shown_) {
        const UpgradeRun& run = *shown.Run;
        if (run.Ended()) continue;
        if (!style_.Gang) {
            line = TerminalProgressLine(run.Phase(), shown.Status, run.Figures());
            break;
        }
        if (!run.Port().empty()) line += (line.empty() ? "" : "  ") + run.Port() + " " + GangState(run);
    }
    if (line.empty()) return ClearLine();
    if (style_.Columns > 1 && line.size() >= style_.Columns) line.resize(style_.Columns - 1);
    out_ << kEraseLine << line << std::flush;
    lineShown_ = true;
    drawnAt_ = clock_();
}

void ConsoleReport::ClearLine()
{
    if (!lineShown_) return;
    out_ << kEraseLine << std::flush;
    lineShown_ = false;
}

}  // namespace quillon
