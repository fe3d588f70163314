// The wire trace: a line per write or read with the time, the port and the direction;
// page texts by their header unless the trace is full; every byte shown readably.
#include <gtest/gtest.h>

#include <sstream>

#include "flash/WireTrace.h"
#include "link/Protocol.h"

namespace quillon::test {
namespace {

TEST(WireTrace, WritesALinePerWriteOrReadAndAbbreviatesPagesUnlessFull)
{
    const std::string page = "0012FF00" + std::string(512, 'F');
    ASSERT_EQ(page.size(), kPageTextSize);
    for (const bool full : {false, true}) {
        double now = 100.0;  // seconds on the steady clock when the command started
        std::ostringstream out;
        WireTrace trace(
            out, [&] { return now; }, full);
        trace.Event("tcp://[::1]:4000", "open at 115200 bit/s");
        now += 1.0005;
        trace.Sent("tcp://[::1]:4000", "X11Y");
        now += 0.25;
        trace.Received("tcp://[::1]:4000", std::string("<Q\"\\\x00\xFF\r\n", 8));
        trace.Sent("/dev/pts/3", page);
        trace.Sent("/dev/pts/3", page.substr(0, 519));
        const std::string shownPage =
            full ? "\"" + page + "\"" : "\"0012FF00\" page header, 512 characters of data left out";
        EXPECT_EQ(out.str(),
                  "       0.0 tcp://[::1]:4000 # open at 115200 bit/s\n"
                  "    1000.5 tcp://[::1]:4000 > 4 \"X11Y\"\n"
                  "    1250.5 tcp://[::1]:4000 < 8 \"<Q\\\"\\\\\\x00\\xFF\\r\\n\"\n"
                  "    1250.5 /dev/pts/3 > 520 " +
                      shownPage +
                      "\n"
                      "    1250.5 /dev/pts/3 > 519 \"" +
                      page.substr(0, 519) + "\"\n")
            << "full " << full;
    }
}

}  // namespace
}  // namespace quillon::test
