#pragma once
// The texts of the progress: the line that redraws itself on a terminal, and the plain
// lines every 10 % of the image for a pipe or a file.
#include <optional>
#include <string>

#include "flash/UpgradeRun.h"

namespace quillon {

// "sending  44 %  115/256 pages  28.8/64.0 KiB  5.0 KiB/s  0:07 left", or, while the page
// sent last waits overdue for its answer, "sending  44 %  115/256 pages  28.8/64.0 KiB
// waiting for the answer to page 115, 3 s"; before the transfer, what the search or the
// device is doing (`doing`); empty once the pages are sent.
std::string TerminalProgressLine(RunPhase phase, const std::string& doing, const RunFigures& figures,
                                 const std::optional<PageWait>& wait = std::nullopt);
// "3 s": whole seconds, counted as a clock counts them.
std::string WholeSecondsText(double seconds);
// "28.8" for bytes in KiB.
std::string KibText(std::uint64_t bytes);

// The tenths of the image sent, from 0 to 10.
unsigned TenthsSent(const RunFigures& figures);
// "Sent 10 %: 26 of 256 pages" once a page has brought the image past a tenth.
std::optional<std::string> PlainProgressLine(unsigned tenthsBefore, const RunFigures& figures);

// "13.2 KiB/s", "870 B/s" for bytes per second.
std::string RateText(double bytesPerSecond);
// "0:07", "12:30", "1:02:03" for whole seconds.
std::string ClockText(double seconds);

}  // namespace quillon
