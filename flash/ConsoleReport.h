#pragma once
// What quillon-flash prints while its runs go on. On a pipe or a file: each status text
// as a line and a line every 10 % of the image. On a terminal: the passing texts and
// the transfer's figures on one line that redraws itself, the lasting texts as lines.
// Then the outcome: DONE or ERROR on stdout (and how many pages the device answered
// NOT programmed for, if any), the reason for a failure on stderr. With
// --json, one JSON object per run is all that goes to stdout; with --gang, a line per
// port as each run ends.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flash/UpgradeRun.h"

namespace quillon {

struct ReportStyle {
    bool Terminal = false;  // stdout is a terminal
    bool Quiet = false;     // the outcome only
    bool Verbose = false;   // also what the window keeps out of sight
    bool Json = false;      // one JSON object per run on stdout, nothing else there
    bool Gang = false;      // several runs side by side: a line per port as each ends
    unsigned Columns = 80;  // the terminal's width: a longer progress line would wrap
};

class ConsoleReport : public RunEvents {
public:
    using JsonRecord = std::function<std::string(const UpgradeRun&)>;
    using Clock = UpgradeRun::Clock;

    ConsoleReport(std::ostream& out, std::ostream& err, ReportStyle style, Clock clock, JsonRecord json = {});

    void Status(const UpgradeRun& run, const std::string& text) override;
    void Detail(const UpgradeRun& run, const std::string& text) override;
    void PageSent(const UpgradeRun& run) override;
    void Ended(const UpgradeRun& run) override;

    // A line of the console's own (a summary), printed without spoiling the progress line.
    void Print(const std::string& line);
    // The end of a --repeat station: "3 devices done, 1 failed" (on stderr with --json).
    void Summary(std::size_t done, std::size_t failed);
    // A run starts on port slot `order`: the progress line shows the runs in this order.
    void Follow(const UpgradeRun& run, std::size_t order);
    // A run is over for good (destroyed): it leaves the progress line.
    void Forget(const UpgradeRun& run);

    // The one-line result of a run in a gang: "/dev/ttyUSB0: DONE, 256 pages in 0:14"
    // (", 3 pages NOT programmed" behind it when the device answered "N" for pages).
    static std::string GangResultLine(const RunResult& result);

private:
    struct Shown {
        const UpgradeRun* Run;
        std::size_t Order = 0;  // its place on the progress line
        std::string Status;     // the latest status text
        unsigned Tenths = 0;    // tenths of the image reported in plain lines
    };
    Shown& Entry(const UpgradeRun& run);
    // A line on stdout (or stderr with --json) above the progress line.
    void Lasting(const UpgradeRun& run, const std::string& text, bool toErr = false);
    void Redraw();
    void ClearLine();
    bool Drawing() const { return style_.Terminal && !style_.Json && !style_.Quiet; }

    std::ostream& out_;
    std::ostream& err_;
    ReportStyle style_;
    Clock clock_;
    JsonRecord json_;
    std::vector<Shown> shown_;
    bool lineShown_ = false;
    double drawnAt_ = -1;
};

}  // namespace quillon
