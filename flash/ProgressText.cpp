/*
 * Formats the figures of a run as progress text, either a line to redraw on a terminal or a plain
 * line for each new tenth of the image. The functions keep no state: the caller passes the phase,
 * the figures and, for plain lines, the tenths already reported. Zero pages and negative times are
 * handled here, so figures from before the first page are fine.
 */
#include "flash/ProgressText.h"

#include <cmath>
#include <cstdio>

namespace quillon {

std::string RateText(double bytesPerSecond)
{
    char text[32];
    if (bytesPerSecond >= 1024)
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024);
    else
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    return text;
}

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and never "0:60". Negative times,
// and NaN, count as 0.
std::string ClockText(double seconds)
{
    const long long whole = seconds > 0 ? std::llround(seconds) : 0;
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string KibText(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1024);
    return text;
}

// Cuts the fraction off where ClockText rounds: 3.9 gives "3 s", as that second is not yet over.
std::string WholeSecondsText(double seconds)
{
    return std::to_string(seconds > 0 ? static_cast<long long>(seconds) : 0) + " s";
}

std::string TerminalProgressLine(RunPhase phase, const std::string& doing, const RunFigures& figures,
                                 const std::optional<PageWait>& wait)
{
    switch (phase) {
    case RunPhase::Searching:
    case RunPhase::Found:
        return doing;
    case RunPhase::Finishing:
    case RunPhase::Ended:
        return {};
    case RunPhase::Sending:
        break;
    }
    // Widened to 64 bits so that the product cannot overflow, and rounded down so that 100 %
    // appears only when every page is sent: 115 of 256 gives 44.
    const std::uint64_t percent = figures.Pages ? std::uint64_t{figures.PagesSent} * 100 / figures.Pages : 0;
    std::string line = "sending  " + std::to_string(percent) + " %  " + std::to_string(figures.PagesSent) + "/" +
                       std::to_string(figures.Pages) + " pages  " + KibText(figures.BytesSent) + "/" +
                       KibText(figures.Bytes) + " KiB";
    if (wait)
        return line + "  waiting for the answer to page " + std::to_string(wait->Page) + ", " +
               WholeSecondsText(wait->Seconds);
    // A rate needs some time behind it to mean anything.
    if (figures.TransferSeconds >= 0.5 && figures.BytesSent > 0) {
        // With 29440 of 65536 bytes sent in 5.75 s, the rate is 5120 B/s, shown as 5.0 KiB/s, and
        // the remaining 36096 bytes take about 7 s: "0:07 left". BytesSent above 0 keeps the
        // division below from dividing by zero.
        const double rate = static_cast<double>(figures.BytesSent) / figures.TransferSeconds;
        const double left = static_cast<double>(figures.Bytes - figures.BytesSent) / rate;
        line += "  " + RateText(rate) + "  " + ClockText(left) + " left";
    }
    return line;
}

unsigned TenthsSent(const RunFigures& figures)
{
    if (figures.Pages == 0) return 0;
    return static_cast<unsigned>(std::uint64_t{figures.PagesSent} * 10 / figures.Pages);
}

// The caller keeps the last TenthsSent and passes it back. Of 256 pages, page 25 gives tenth 0 and
// page 26 tenth 1, so a line is due. In a small image one page may pass several tenths; a single
// line then reports the highest.
std::optional<std::string> PlainProgressLine(unsigned tenthsBefore, const RunFigures& figures)
{
    const unsigned tenths = TenthsSent(figures);
    if (tenths <= tenthsBefore) return std::nullopt;
    return "Sent " + std::to_string(tenths * 10) + " %: " + std::to_string(figures.PagesSent) + " of " +
           std::to_string(figures.Pages) + " pages";
}

}  // namespace quillon
