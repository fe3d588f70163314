#pragma once
// What quillon-flash prints while its runs go on, in its own words: which ports the search
// probes, where it found the device, the transfer's progress and how the run ended. On a
// pipe or a file: each step as a line and a line every 10 % of the image. On a terminal:
// the search's passing steps and the transfer's figures on one line that redraws itself,
// the lasting steps as lines. A page whose answer is overdue is told as it waits: on a
// terminal the line counts the seconds, on a pipe a line says so once; an error reply is
// told when it comes. Then a closing line that keeps what the progress showed,
// and the outcome: DONE or ERROR on stdout (and how many pages the device answered NOT
// programmed for, if any), the reason for a failure and what to do about it on stderr.
// With --json, one JSON object per run is all that goes to stdout; with --gang, a line per
// port as each run ends; with --verbose, the window's texts too, each after "window: ",
// and what crossed the line. An attempt after which another follows (--attempts) ends
// without DONE or ERROR: its reason, and that the device is tried again.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flash/StationTotals.h"
#include "flash/UpgradeRun.h"

namespace quillon {

struct ReportStyle {
    bool Terminal = false;  // stdout is a terminal
    bool Quiet = false;     // the outcome only
    bool Verbose = false;   // also the window's texts and what it keeps out of sight
    bool Json = false;      // one JSON object per run on stdout, nothing else there
    bool Gang = false;      // several runs side by side: a line per port as each ends
    unsigned Columns = 80;  // the terminal's width: a longer progress line would wrap
};

class ConsoleReport : public RunObserver {
public:
    using JsonRecord = std::function<std::string(const UpgradeRun&)>;
    using Clock = UpgradeRun::Clock;

    ConsoleReport(std::ostream& out, std::ostream& err, ReportStyle style, Clock clock, JsonRecord json = {});

    void Search(const UpgradeRun& run, const SearchStep& step) override;
    void Found(const UpgradeRun& run) override;
    void WindowText(const UpgradeRun& run, const std::string& text) override;
    void Detail(const UpgradeRun& run, const std::string& text) override;
    void PageSent(const UpgradeRun& run) override;
    void PageWaiting(const UpgradeRun& run) override;
    void ErrorReply(const UpgradeRun& run, const std::string& text) override;
    void Ended(const UpgradeRun& run) override;

    // The end of a --repeat station: "3 devices upgraded, 1 failed, 0 interrupted" (on
    // stderr with --json), counting the devices `before` this start that the log `log`
    // told of, and saying so.
    void Summary(const StationTotals& now, const StationTotals& before = {}, const std::string& log = {});
    // The station's log could not be written (`error` says why): it takes no more devices.
    // Said whatever the style.
    void LogFailed(const std::string& error);
    // A run starts on port slot `order`: the progress line shows the slots in this order.
    void Follow(const UpgradeRun& run, std::size_t order);
    // A run is over for good (destroyed): it leaves the progress line.
    void Forget(const UpgradeRun& run);
    // A station waits until the device it has had on `port` (slot `order`) is taken away.
    void AwaitRemoval(std::size_t order, const std::string& port);
    // A remark about the command on stderr (not with --quiet): "quillon-flash: ...".
    void Note(const std::string& text);

    // A step of the search as a line; empty for a step that says nothing by itself.
    static std::string SearchLine(const SearchStep& step, double waitSeconds);
    // The line that keeps what the progress showed once the transfer is over, its time
    // counted from the first page: "Upgraded /dev/ttyUSB0, boot software 1.07: 256 pages,
    // 64.0 KiB in 0:13 at 5.0 KiB/s".
    static std::string ClosingLine(const RunResult& result);
    // The one-line result of a run in a gang: "/dev/ttyUSB0: DONE, 256 pages in 0:14"
    // (", 3 pages NOT programmed" behind it when the device answered "N" for pages), or
    // for a query "/dev/ttyUSB0: boot software 1.07".
    static std::string GangResultLine(const RunResult& result);

private:
    struct Shown {
        std::size_t Order = 0;            // the slot: its place on the progress line
        const UpgradeRun* Run = nullptr;  // the run on it; none while a station waits
        std::string Passing;              // what the search or the device is doing, for the progress line
        unsigned Tenths = 0;              // tenths of the image reported in plain lines
        std::uint32_t WaitTold = 0;       // the page whose overdue answer a plain line has told
        std::string Awaiting;             // a station waits for the device on this port to go
    };
    Shown& Entry(const UpgradeRun& run);
    Shown& Slot(std::size_t order);
    // The end of an attempt after which another follows: its record with --json.
    void AttemptFailed(const RunResult& result, const std::string& json);
    // A line on stdout (or stderr) above the progress line, named by its port in a gang.
    void Lasting(const std::string& port, const std::string& text, bool toErr = false);
    // A step told as a line, or with --json or --gang only when verbose.
    void Tell(const UpgradeRun& run, const std::string& text);
    void Redraw();
    void ClearLine();
    bool Drawing() const { return style_.Terminal && !style_.Json && !style_.Quiet; }

    std::ostream& out_;
    std::ostream& err_;
    ReportStyle style_;
    Clock clock_;
    JsonRecord json_;
    std::vector<Shown> shown_;  // in slot order
    bool lineShown_ = false;
    double drawnAt_ = -1;
};

}  // namespace quillon
