/*
 * Turns the events of one or several runs into text on two streams, with at most one progress line
 * that redraws itself below the lasting ones. The shared state is shown_, one entry per port slot,
 * sorted by order, each with a bare pointer to its run. Follow sets that pointer, and Forget has
 * to clear it before the run is destroyed, because Redraw reads through it. Lasting erases the
 * progress line before it prints and sets drawnAt_ to -1, which lets the next page draw the line
 * again at once.
 */
#include "flash/ConsoleReport.h"

#include <algorithm>
#include <cmath>

#include "flash/Joined.h"
#include "flash/ProgressText.h"
#include "flash/RunWords.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

// PageSent alone holds to this limit; the other events that redraw do so at once.
constexpr double kRedrawSeconds = 0.1;  // the progress line is drawn no more often than this
// Back to the first column, then erase to the end of the row, so a shorter line leaves no tail of
// a longer one.
constexpr const char* kEraseLine = "\r\x1b[K";

// ", 3 pages NOT programmed" when the device answered "N" for any page; otherwise nothing.
std::string NotProgrammedNote(const RunFigures& figures)
{
    // The text starts with a comma because it is hung behind an outcome or a status; with no such
    // page it adds nothing at all.
    if (figures.NotProgrammed == 0) return {};
    return ", " + std::to_string(figures.NotProgrammed) + (figures.NotProgrammed == 1 ? " page " : " pages ") +
           std::string(text::kNotProgrammed);
}

std::string Counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

ConsoleReport::ConsoleReport(std::ostream& out, std::ostream& err, ReportStyle style, Clock clock, JsonRecord json)
    : out_(out), err_(err), style_(style), clock_(std::move(clock)), json_(std::move(json))
{
}

std::string ConsoleReport::SearchLine(const SearchStep& step, double waitSeconds)
{
    switch (step.What) {
    case SearchStep::Kind::Listed: {
        if (step.Ports.empty()) return {};
        std::string line = "Searching for the device on " + Joined(step.Ports);
        std::vector<std::string> leftOut;
        for (const LeftOutPort& port : step.LeftOut) leftOut.push_back(port.Port + ", " + port.Why);
        if (!leftOut.empty()) {
            std::string named;
            // Each entry has a comma of its own between port and reason, so the entries are parted
            // by semicolons.
            for (const std::string& port : leftOut) named += (named.empty() ? "" : "; ") + port;
            line += " (left out: " + named + ")";
        }
        return line;
    }
    case SearchStep::Kind::Probing:
        return step.Ports.empty() ? std::string() : "Probing " + step.Ports.front();
    case SearchStep::Kind::PassFailed:
        return Capitalized(step.Reason);
    case SearchStep::Kind::Waiting:
        // An infinite wait has no length to name, so it gets a sentence without one.
        return std::isinf(waitSeconds)
                   ? std::string("No device yet: searching until one answers")
                   : "No device yet: searching until one answers, for up to " + SecondsText(waitSeconds);
    }
    return {};
}

std::string ConsoleReport::ClosingLine(const RunResult& result)
{
    const RunFigures& f = result.Figures;
    const std::string where = result.Port + ", " + BootWords(result.BootVersion);
    if (result.Status == 0) {
        std::string line = "Upgraded " + where + ": " + Counted(f.PagesSent, "page", "pages") + ", " +
                           KibText(f.BytesSent) + " KiB in " + ClockText(f.TransferSeconds);
        // No rate without a measured time: this keeps the division from a zero divisor.
        if (f.TransferSeconds > 0) line += " at " + RateText(static_cast<double>(f.BytesSent) / f.TransferSeconds);
        return line;
    }
    return "Stopped on " + where + ": " + std::to_string(f.PagesSent) + " of " + Counted(f.Pages, "page", "pages") +
           " sent, " + KibText(f.BytesSent) + " of " + KibText(f.Bytes) + " KiB in " + ClockText(f.TransferSeconds);
}

// The time of a finished run is Figures.Seconds here, not the TransferSeconds of ClosingLine, so
// the two may differ for the same run. A failure carries its status and its reason on the same
// line, since Ended prints no separate reason for a gang without JSON.
std::string ConsoleReport::GangResultLine(const RunResult& result)
{
    if (result.Status == kExitDone && result.ProbeOnly) return result.Port + ": " + BootWords(result.BootVersion);
    if (result.Status == kExitDone) {
        return result.Port + ": " + std::string(text::kOutcomeDone) + ", " + std::to_string(result.Figures.PagesSent) +
               " pages in " + ClockText(result.Figures.Seconds) + NotProgrammedNote(result.Figures);
    }
    return result.Port + ": " + std::string(text::kOutcomeError) + " " + std::to_string(result.Status) +
           NotProgrammedNote(result.Figures) + ", " + result.Message;
}

// Finds the slot or inserts it before the first one with a higher order: with slots 0 and 2
// present, 1 goes between them. The insertion may move the vector's elements, so a reference from
// here or from Entry must not be used after another slot is added.
ConsoleReport::Shown& ConsoleReport::Slot(std::size_t order)
{
    for (Shown& shown : shown_)
        if (shown.Order == order) return shown;
    Shown added;
    added.Order = order;
    const auto at = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.Order > order; });
    return *shown_.insert(at, added);
}

// Runs are told apart by address. For an unknown run the last slot's order plus one is free,
// because shown_ is sorted and its last entry has the highest order.
ConsoleReport::Shown& ConsoleReport::Entry(const UpgradeRun& run)
{
    for (Shown& shown : shown_)
        if (shown.Run == &run) return shown;
    // A run nobody said where to show: after the others.
    Shown& added = Slot(shown_.empty() ? 0 : shown_.back().Order + 1);
    added.Run = &run;
    return added;
}

void ConsoleReport::Follow(const UpgradeRun& run, std::size_t order)
{
    Shown& shown = Slot(order);
    // Starts the slot afresh, or the tenths, the told wait and the awaited port of the run before
    // would carry over and hold back lines of this one.
    shown = Shown{};
    shown.Order = order;
    shown.Run = &run;
}

void ConsoleReport::Forget(const UpgradeRun& run)
{
    // Only the pointer goes; the slot keeps its place and its awaited port. A pointer left behind
    // would be read by Redraw, and could match a later run created at the same address.
    for (Shown& shown : shown_)
        if (shown.Run == &run) shown.Run = nullptr;
}

void ConsoleReport::AwaitRemoval(std::size_t order, const std::string& port)
{
    Shown& shown = Slot(order);
    // Redraw shows the awaited port only for a slot without a run.
    shown.Run = nullptr;
    shown.Awaiting = port;
    // Quiet silences the line and verbose otherwise forces it; without either, only a single run
    // in plain text gets it. With JSON it goes to stderr, as stdout is kept for the records.
    if (!style_.Quiet && (style_.Verbose || (!style_.Json && !style_.Gang)))
        Lasting(style_.Gang ? port : std::string(), "Waiting for the device on " + port + " to be taken away",
                style_.Json);
    Redraw();
}

void ConsoleReport::Note(const std::string& text)
{
    if (style_.Quiet) return;
    ClearLine();
    err_ << "quillon-flash: " << text << std::endl;
}

void ConsoleReport::Tell(const UpgradeRun& run, const std::string& text)
{
    if (style_.Quiet || text.empty()) return;
    // With JSON or a gang the steps would crowd the results, so they are told only when verbose.
    if (style_.Json || style_.Gang) {
        if (style_.Verbose) Lasting(style_.Gang ? run.Port() : std::string(), text, style_.Json);
        return;
    }
    Lasting({}, text);
}

void ConsoleReport::Search(const UpgradeRun& run, const SearchStep& step)
{
    Shown& shown = Entry(run);
    const std::string line = SearchLine(step, run.Settings().WaitSeconds);
    const bool passing = step.What == SearchStep::Kind::Listed || step.What == SearchStep::Kind::Probing;
    // The test for an empty list also guards front() below; Passing then keeps its former text.
    if (step.What == SearchStep::Kind::Listed && !step.Ports.empty())
        shown.Passing = "searching " + Joined(step.Ports);
    else if (step.What == SearchStep::Kind::Probing && !step.Ports.empty())
        shown.Passing = "searching  probing " + step.Ports.front();
    // On a terminal the listing and probing steps live on the progress line alone. A failed pass
    // or the start of waiting goes on to become a lasting line.
    if (Drawing() && passing && !style_.Verbose) {
        Redraw();
        return;
    }
    // A port that cannot be used waits for the user: a gang says so too, by the port.
    if (step.PortUnusable && style_.Gang && !style_.Json && !style_.Verbose && !style_.Quiet)
        Lasting(run.Port(), line);
    else
        Tell(run, line);
    Redraw();
}

void ConsoleReport::Found(const UpgradeRun& run)
{
    Shown& shown = Entry(run);
    // Set before the redraw at the end, which takes its text from here.
    shown.Passing = "found  " + run.Port() + ", " + BootWords(run.BootVersion());
    Tell(run, "Found the device on " + run.Port() + ", " + BootWords(run.BootVersion()));
    Redraw();
}

void ConsoleReport::WindowText(const UpgradeRun& run, const std::string& text)
{
    if (style_.Verbose && !style_.Quiet)
        Lasting(style_.Gang ? run.Port() : std::string(), "window: " + text, style_.Json);
}

void ConsoleReport::Detail(const UpgradeRun& run, const std::string& text)
{
    if (style_.Verbose && !style_.Quiet) Lasting(style_.Gang ? run.Port() : std::string(), text, style_.Json);
}

void ConsoleReport::PageSent(const UpgradeRun& run)
{
    if (style_.Quiet || style_.Json) return;
    const RunFigures figures = run.Figures();
    if (Drawing()) {
        // Draws at once if a lasting text has come between (drawnAt_ is -1), otherwise only after
        // the interval: a page 0.05 s after the last drawing is skipped. The last page is exempt,
        // so the line does not stay short of the full count.
        if (drawnAt_ < 0 || clock_() - drawnAt_ >= kRedrawSeconds || figures.PagesSent == figures.Pages) Redraw();
        return;
    }
    // A gang without a terminal gets no progress lines, only its results.
    if (style_.Gang) return;
    Shown& shown = Entry(run);
    // Tenths moves on only when a line is printed, so the next call is measured against what the
    // reader last saw.
    if (const auto line = PlainProgressLine(shown.Tenths, figures)) {
        shown.Tenths = TenthsSent(figures);
        out_ << *line << std::endl;
    }
}

void ConsoleReport::PageWaiting(const UpgradeRun& run)
{
    const std::optional<PageWait> wait = run.WaitingPage();
    if (!wait || style_.Quiet) return;
    // Drawn on each call without the interval check, so that the seconds on the line keep
    // counting.
    if (Drawing()) return Redraw();
    // A line once per page, not one per second.
    Shown& shown = Entry(run);
    if (shown.WaitTold == wait->Page) return;
    shown.WaitTold = wait->Page;
    std::string text = "Waiting for the answer to " + wait->PageName;
    if (wait->TimeoutSeconds > 0) text += ", up to " + SecondsText(wait->TimeoutSeconds);
    Tell(run, text);
}

void ConsoleReport::ErrorReply(const UpgradeRun& run, const std::string& text)
{
    // It says that the page waits: no other line will.
    Entry(run).WaitTold = run.Figures().PagesSent;
    Tell(run, text);
    Redraw();
}

void ConsoleReport::Ended(const UpgradeRun& run)
{
    const RunResult& result = run.Result();
    ClearLine();
    // Another attempt follows, so this leaves before the advice and before any DONE or ERROR is
    // printed.
    if (result.TriedAgain) return AttemptFailed(result, json_ ? json_(run) : std::string());
    const bool failed = result.Status != kExitDone;
    if (failed) {  // a reason is never kept back, --quiet or not
        const std::string who = "quillon-flash: " + (style_.Gang ? result.Port + ": " : "");
        // A gang's failure has its line on stdout; its reason goes there.
        if (!style_.Gang || style_.Json) err_ << who << result.Message << std::endl;
        for (const std::string& advice : result.Advice) err_ << who << advice << std::endl;
    }
    // The record is printed even when quiet. Without a json_ function the text forms below are
    // used instead.
    if (style_.Json && json_) {
        out_ << json_(run) << std::endl;
    } else if (style_.Gang) {
        out_ << GangResultLine(result) << std::endl;
    } else if (result.ProbeOnly) {
        // A failed query prints only the outcome word, as its reason is already on stderr; a
        // successful one borrows the gang's line, port and boot software.
        out_ << (failed ? std::string(text::kOutcomeError) : GangResultLine(result)) << std::endl;
    } else {
        if (!style_.Quiet && result.Figures.PagesSent > 0) out_ << ClosingLine(result) << std::endl;
        out_ << (failed ? text::kOutcomeError : text::kOutcomeDone) << NotProgrammedNote(result.Figures) << std::endl;
    }
    drawnAt_ = -1;
    if (style_.Gang) Redraw();  // the runs still going on
}

void ConsoleReport::AttemptFailed(const RunResult& result, const std::string& json)
{
    // Attempt is the one that just failed: after 1 of 3 this reads "attempt 2 of 3".
    const std::string next = "attempt " + std::to_string(result.Attempt + 1) + " of " + std::to_string(result.Attempts);
    if (style_.Json && json_) {
        out_ << json << std::endl;
        if (!style_.Quiet)
            err_ << "quillon-flash: " << (style_.Gang ? result.Port + ": " : std::string()) << result.Message
                 << "; trying again from the probe: " << next << std::endl;
    } else if (style_.Gang) {
        // The status and the note share the brackets, as in "(6, 3 pages NOT programmed)".
        if (!style_.Quiet)
            out_ << result.Port << ": attempt " << result.Attempt << " of " << result.Attempts << " failed ("
                 << result.Status << NotProgrammedNote(result.Figures) << "), " << result.Message << "; trying again"
                 << std::endl;
    } else if (!style_.Quiet) {
        if (result.Figures.PagesSent > 0) out_ << ClosingLine(result) << std::endl;
        err_ << "quillon-flash: " << result.Message << std::endl;
        out_ << "Trying again from the probe: " << next << std::endl;
    }
    drawnAt_ = -1;
    if (style_.Gang) Redraw();
}

void ConsoleReport::LogFailed(const std::string& error)
{
    ClearLine();
    err_ << "quillon-flash: " << error << std::endl
         << "quillon-flash: no more devices are taken, and the result above is not in the log: make room on the "
            "log's disk or name another file with --log, then start again"
         << std::endl;
    drawnAt_ = -1;
}

void ConsoleReport::Summary(const StationTotals& now, const StationTotals& before, const std::string& log)
{
    // The earlier totals are added first, so the remark in brackets names a part of the counts: 3
    // upgraded now and 2 before read as "5 devices upgraded".
    StationTotals all = now;
    all += before;
    std::string line = Counted(all.Upgraded, "device", "devices") + " upgraded, " + std::to_string(all.Failed) +
                       " failed, " + std::to_string(all.Interrupted) + " interrupted";
    if (!log.empty() && before.Devices() > 0)
        line += " (" + std::to_string(before.Devices()) + " of them recorded in " + log + " before this start)";
    ClearLine();
    (style_.Json ? err_ : out_) << (style_.Json ? "quillon-flash: " : "") << line << std::endl;
    drawnAt_ = -1;
}

void ConsoleReport::Lasting(const std::string& port, const std::string& text, bool toErr)
{
    // The progress line comes back with the next figures, not at once: a lasting text
    // often ends a phase, and the line drawn again would show the one that has passed.
    ClearLine();
    (toErr ? err_ : out_) << (port.empty() ? "" : port + ": ") << text << std::endl;
    drawnAt_ = -1;
}

void ConsoleReport::Redraw()
{
    if (!Drawing()) return;
    std::string line;
    for (const Shown& shown : shown_) {
        const UpgradeRun* run = shown.Run;
        // Without a gang the first slot that has something to say fills the whole line; in a gang
        // every slot adds its short state, parted by two spaces.
        if (!style_.Gang) {
            if (run && !run->Ended())
                line = TerminalProgressLine(run->Phase(), shown.Passing, run->Figures(), run->WaitingPage());
            else if (!run && !shown.Awaiting.empty())
                line = "waiting for the device on " + shown.Awaiting + " to be taken away";
            if (!line.empty()) break;
            continue;
        }
        std::string state;
        if (!run && !shown.Awaiting.empty()) {
            state = shown.Awaiting + " take it away";
        } else if (run && !run->Ended() && !run->Port().empty()) {
            switch (run->Phase()) {
            case RunPhase::Searching:
                state = run->Port() + " searching";
                break;
            case RunPhase::Found:
                state = run->Port() + " found";
                break;
            case RunPhase::Sending:
                // The product is taken in 64 bits so that it cannot overflow, and the divisor is
                // at least 1 for an image with no pages. The division rounds down: 255 of 256
                // pages show 99 %, and 100 % appears only when all are sent.
                state = run->Port() + " " +
                        std::to_string(run->Figures().PagesSent * 100ull / std::max(run->Figures().Pages, 1u)) + " %";
                if (const std::optional<PageWait> wait = run->WaitingPage())
                    state += " waiting " + WholeSecondsText(wait->Seconds);
                break;
            case RunPhase::Finishing:
                state = run->Port() + " finishing";
                break;
            case RunPhase::Ended:
                break;
            }
        }
        if (!state.empty()) line += (line.empty() ? "" : "  ") + state;
    }
    // Nothing is going on in any slot, so a line drawn earlier must not stay.
    if (line.empty()) return ClearLine();
    // One column is left free, so 80 columns take 79 bytes: a wrapped line could not be erased, as
    // the carriage return only reaches the start of its last row.
    if (style_.Columns > 1 && line.size() >= style_.Columns) line.resize(style_.Columns - 1);
    out_ << kEraseLine << line << std::flush;
    lineShown_ = true;
    drawnAt_ = clock_();
}

void ConsoleReport::ClearLine()
{
    // Only Redraw sets lineShown_, and only when drawing on a terminal, so no escape sequence gets
    // into a pipe or file from here.
    if (!lineShown_) return;
    // Flushed because the text that follows may go to err_, and the erasure has to reach the
    // terminal before it.
    out_ << kEraseLine << std::flush;
    lineShown_ = false;
}

}  // namespace quillon
