// The progress texts of quillon-flash: the redrawn terminal line and the plain lines.
#include <gtest/gtest.h>

#include "flash/ProgressText.h"

namespace quillon::test {
namespace {

// Checks the progress texts on fixed figures, without a transfer or a clock. Figures derives the
// bytes sent from the page count, and the tests pass the result to the terminal line and the plain
// line; the clock and rate texts are then checked by themselves.
RunFigures Figures(std::uint32_t sent, std::uint32_t pages, std::uint64_t bytes, double transferSeconds)
{
    RunFigures figures;
    figures.PagesSent = sent;
    figures.Pages = pages;
    figures.Bytes = bytes;
    // The last page may be partly filled, so the product is capped at the image size: 4 pages of a
    // 1000-byte image count as 1000, not 1024. The ull suffix keeps the multiplication in 64 bits.
    figures.BytesSent = std::min<std::uint64_t>(sent * 256ull, bytes);
    figures.TransferSeconds = transferSeconds;
    return figures;
}

TEST(ProgressText, TheTerminalLineShowsWhatTheSearchDoesOrTheFiguresWithRateAndTimeLeft)
{
    // For 128 pages, 32768 bytes in 6.4 s make 5120 B/s, and the other 32768 bytes need 6.4 s,
    // shown as 0:06. The percentage counts pages and is cut, not rounded: 40 of 4096 is 0.98 and
    // shows 0.
    const struct {
        RunPhase phase;
        RunFigures figures;
        const char* line;
    } cases[] = {
        {RunPhase::Searching, {}, "searching  probing /dev/ttyUSB0"},
        {RunPhase::Found, {}, "searching  probing /dev/ttyUSB0"},
        // Too early for a rate.
        {RunPhase::Sending, Figures(1, 256, 65536, 0.05), "sending  0 %  1/256 pages  0.2/64.0 KiB"},
        {RunPhase::Sending, Figures(128, 256, 65536, 6.4),
         "sending  50 %  128/256 pages  32.0/64.0 KiB  5.0 KiB/s  0:06 left"},
        {RunPhase::Sending, Figures(40, 4096, 1 << 20, 10.0),
         "sending  0 %  40/4096 pages  10.0/1024.0 KiB  1.0 KiB/s  16:54 left"},
        {RunPhase::Sending, Figures(3, 4, 1000, 4.0), "sending  75 %  3/4 pages  0.8/1.0 KiB  192 B/s  0:01 left"},
        {RunPhase::Finishing, Figures(4, 4, 1000, 4.0), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalProgressLine(c.phase, "searching  probing /dev/ttyUSB0", c.figures), c.line);
}

TEST(ProgressText, APlainLineComesWhenAPageBringsTheImagePastATenth)
{
    // The first number is the count of tenths already reached. 25 of 256 pages is 9.8 %, still
    // tenth 0, so no line; 26 is 10.2 % and brings one, unless tenth 1 was reached before.
    const struct {
        unsigned before;
        RunFigures figures;
        std::optional<std::string> line;
    } cases[] = {
        {0, Figures(25, 256, 65536, 1), std::nullopt},
        {0, Figures(26, 256, 65536, 1), "Sent 10 %: 26 of 256 pages"},
        {1, Figures(26, 256, 65536, 1), std::nullopt},
        {0, Figures(1, 3, 600, 1), "Sent 30 %: 1 of 3 pages"},  // a small image jumps tenths
        {9, Figures(256, 256, 65536, 1), "Sent 100 %: 256 of 256 pages"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainProgressLine(c.before, c.figures), c.line);
}

TEST(ProgressText, ClockAndRateTexts)
{
    EXPECT_EQ(ClockText(0), "0:00");
    EXPECT_EQ(ClockText(7.4), "0:07");
    EXPECT_EQ(ClockText(750), "12:30");
    // From one hour on, the minutes are padded to two digits.
    EXPECT_EQ(ClockText(3600), "1:00:00");
    EXPECT_EQ(ClockText(3723), "1:02:03");
    EXPECT_EQ(RateText(870), "870 B/s");
    EXPECT_EQ(RateText(5120), "5.0 KiB/s");
}

}  // namespace
}  // namespace quillon::test
