// The logic's run told as events, in order, as a face without a window gets them through
// the run's driver: a whole upgrade, a silent device, a device that resets during the
// transfer, a line that echoes, "N" for a page and a page that is never answered; on the
// fake platform and a virtual clock, each event with its moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/RunDriver.h"
#include "app/TForm1.h"
#include "image/HexWriter.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr const char* kPort = "/dev/ttyUSB0";

std::string KindName(protocol::ReplyKind kind)
{
    switch (kind) {
    case protocol::ReplyKind::PageWritten:
        return "page written";
    case protocol::ReplyKind::Error:
        return "error";
    case protocol::ReplyKind::Identity:
        return "identity";
    case protocol::ReplyKind::Ready:
        return "ready";
    case protocol::ReplyKind::ProgramFlash:
        return "program flash";
    case protocol::ReplyKind::NotProgrammed:
        return "not programmed";
    case protocol::ReplyKind::NotUnderstood:
        return "not understood";
    }
    return "?";
}

// One run of the logic, driven, on a device of the fake machine; every event a line.
struct DrivenRun {
    FakePlatform platform;
    FakeDevice& line = platform.Ports.Add(kPort);
    FakeBootLoader device{line};
    TempFolder folder{"quillon-run-events"};
    TForm1 form{platform};
    std::vector<std::string> told;
    RunDriver::Settings settings;
    std::unique_ptr<RunDriver> driver;

    DrivenRun(std::size_t imageBytes = 700)
    {
        platform.PortList = {kPort};
        form.Edit1.SetText(folder.Write("firmware.hex", FormatIntelHex(0, std::vector<std::uint8_t>(imageBytes, 7))));
        form.PageTimeoutMs = 3000;
    }

    void Tell(const std::string& what) { told.push_back(std::to_string(platform.Clock.Now()) + " " + what); }

    DrivenRunEvents Events()
    {
        DrivenRunEvents events;
        events.PassStarted = [this](const std::vector<std::string>& ports) {
            std::string listed;
            for (const std::string& port : ports) listed += " " + port;
            Tell("pass:" + listed);
        };
        events.PortTried = [this](const std::string& port) { Tell("try " + port); };
        events.PortRefused = [this](const PortFault& refusal) { Tell("refused " + refusal.Port); };
        events.DeviceFound = [this](const std::string& port, const std::string& identity, const std::string& version) {
            Tell("found " + port + " " + identity + " " + version);
        };
        events.Echoes = [this](const std::string& port) { Tell("echoes " + port); };
        events.PageSent = [this](const SentPage& page) {
            char address[8];
            std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(page.Address));
            Tell("page " + std::to_string(page.Page) + " of " + std::to_string(page.Pages) + " at " + address +
                 (page.Again ? " again for \"" + page.Because + "\"" : ""));
        };
        events.ReplyHeard = [this](const HeardReply& reply) {
            Tell("heard \"" + reply.Text + "\" " + KindName(reply.Kind) + (reply.ActedOn ? "" : ", dropped") +
                 (reply.PageAnswered ? ", answers the page" : ""));
        };
        events.NotProgrammed = [this](std::uint32_t page) { Tell("not programmed: page " + std::to_string(page)); };
        events.LastPageTaken = [this] { Tell("last page taken"); };
        events.PageOverdue = [this](std::uint32_t page, double seconds) {
            Tell("overdue: page " + std::to_string(page) + " " + std::to_string(static_cast<int>(seconds * 1000)) +
                 " ms");
        };
        events.PassFailed = [this](const RunOutcome&, unsigned pass) {
            Tell("pass " + std::to_string(pass) + " failed");
        };
        events.Ended = [this](const RunOutcome& outcome) {
            Tell("ended " + std::to_string(static_cast<int>(outcome.Ending)) + " on " + outcome.Port + ", " +
                 std::to_string(outcome.PagesSent) + " pages sent");
        };
        return events;
    }

    // The events from the click to the end (or a virtual minute).
    std::vector<std::string> Run()
    {
        driver = std::make_unique<RunDriver>(form, platform, settings, Events(),
                                             [this] { return static_cast<double>(platform.Clock.Now()) / 1000.0; });
        driver->Start();
        platform.Clock.RunUntil([&] { return driver->Over(); }, 60000);
        platform.Clock.AdvanceBy(5000);  // nothing is told after the end
        return told;
    }
};

std::string Ended(RunEnding ending, const std::string& rest)
{
    return "ended " + std::to_string(static_cast<int>(ending)) + " on " + rest;
}

// The search that finds the device, then what follows.
std::vector<std::string> FoundThen(std::vector<std::string> then)
{
    std::vector<std::string> told{"500 pass: /dev/ttyUSB0", "2000 try /dev/ttyUSB0",
                                  "2020 heard \"<QBL1.07>\" identity", "4000 found /dev/ttyUSB0 <QBL1.07> 1.07"};
    told.insert(told.end(), then.begin(), then.end());
    return told;
}

TEST(RunEvents, AWholeUpgrade)
{
    DrivenRun run;
    EXPECT_EQ(run.Run(), FoundThen({
                             // Each page on the pacing tick of the moment the answer before it came.
                             "5000 page 1 of 3 at 0000",
                             "5020 heard \".\" page written, answers the page",
                             "5020 page 2 of 3 at 0001",
                             "5040 heard \".\" page written, answers the page",
                             "5040 page 3 of 3 at 0002",
                             "5060 heard \".\" page written, answers the page",
                             "5060 last page taken",
                             "5560 " + Ended(RunEnding::Done, "/dev/ttyUSB0, 3 pages sent"),
                         }));
}

TEST(RunEvents, ASilentDevice)
{
    DrivenRun run;
    run.device.AnswerProbe = false;
    EXPECT_EQ(run.Run(), (std::vector<std::string>{
                             "500 pass: /dev/ttyUSB0",
                             "2000 try /dev/ttyUSB0",
                             "4000 " + Ended(RunEnding::NoAnswer, "/dev/ttyUSB0, 0 pages sent"),
                         }));

    // Searched pass after pass while the wait lasts; the end is the last pass's.
    DrivenRun waited;
    waited.device.AnswerProbe = false;
    waited.settings.WaitSeconds = 5;
    EXPECT_EQ(waited.Run(), (std::vector<std::string>{
                                "500 pass: /dev/ttyUSB0",
                                "2000 try /dev/ttyUSB0",
                                "4000 pass 1 failed",
                                // StepConnect 500 ms after detection, then the probe tick's 2 s, as after
                                // any search that found nothing.
                                "5000 pass: /dev/ttyUSB0",
                                "7500 try /dev/ttyUSB0",
                                "9500 " + Ended(RunEnding::NoAnswer, "/dev/ttyUSB0, 0 pages sent"),
                            }));
}

TEST(RunEvents, ADeviceThatResetsDuringTheTransfer)
{
    DrivenRun run(1000);
    run.device.ReplyToPage[2] = "<QBL1.07>";  // the identity, and nothing more
    run.device.MuteAfterPages = 2;
    EXPECT_EQ(run.Run(), FoundThen({
                             "5000 page 1 of 4 at 0000",
                             "5020 heard \".\" page written, answers the page",
                             "5020 page 2 of 4 at 0001",
                             // The identity readies the next page after a tick left out, and arms the
                             // probe tick, which finds the page after it unanswered.
                             "5040 heard \"<QBL1.07>\" identity, answers the page",
                             "5050 page 3 of 4 at 0002",
                             "6040 " + Ended(RunEnding::PageUnanswered, "/dev/ttyUSB0, 3 pages sent"),
                         }));
}

TEST(RunEvents, ALineThatEchoes)
{
    DrivenRun run;
    run.line.OnWrite = [answer = run.line.OnWrite](FakeDevice& d, const std::string& bytes) {
        d.Send(bytes);
        answer(d, bytes);
    };
    const std::vector<std::string> told = run.Run();
    // The echo is no line of the device's: only the device's own lines are heard.
    ASSERT_GE(told.size(), 5u);
    EXPECT_EQ(told[0], "500 pass: /dev/ttyUSB0");
    EXPECT_EQ(told[1], "2000 try /dev/ttyUSB0");
    EXPECT_EQ(told[2], "2000 echoes /dev/ttyUSB0");
    EXPECT_EQ(told[3], "2020 heard \"<QBL1.07>\" identity");
    EXPECT_EQ(told[4], "4000 found /dev/ttyUSB0 <QBL1.07> 1.07");
    for (const std::string& event : told) EXPECT_EQ(event.find("heard \"X"), std::string::npos) << event;
    EXPECT_EQ(told.back(), "5560 " + Ended(RunEnding::Done, "/dev/ttyUSB0, 3 pages sent"));
}

TEST(RunEvents, NForAPageAndAReplyNotUnderstood)
{
    DrivenRun run;
    run.device.ReplyToPage[1] = "?";
    run.device.ReplyToPage[3] = "N";
    EXPECT_EQ(run.Run(), FoundThen({
                             "5000 page 1 of 3 at 0000",
                             "5020 heard \"?\" not understood",
                             "5020 page 1 of 3 at 0000 again for \"?\"",
                             "5040 heard \".\" page written, answers the page",
                             "5040 page 2 of 3 at 0001",
                             "5060 heard \"N\" not programmed, answers the page",
                             "5060 not programmed: page 2",
                             "5060 page 3 of 3 at 0002",
                             "5080 heard \".\" page written, answers the page",
                             "5080 last page taken",
                             "5580 " + Ended(RunEnding::NotProgrammed, "/dev/ttyUSB0, 3 pages sent"),
                         }));
}

TEST(RunEvents, APageNeverAnsweredIsOverdueEachSecondUntilItsTimeOut)
{
    DrivenRun run;
    run.device.MuteAfterPages = 1;
    EXPECT_EQ(run.Run(), FoundThen({
                             "5000 page 1 of 3 at 0000",
                             "5020 heard \".\" page written, answers the page",
                             "5020 page 2 of 3 at 0001",
                             // The line carries a page in 45.3 ms at 115200 bit/s: overdue a second later.
                             "6066 overdue: page 2 1046 ms",
                             "7066 overdue: page 2 2046 ms",
                             "8020 " + Ended(RunEnding::PageUnanswered, "/dev/ttyUSB0, 2 pages sent"),
                         }));
}

TEST(RunEvents, AnAnswerThatComesAMomentBeforeItWouldBeOverdueEndsTheWait)
{
    DrivenRun run;
    run.device.DelayToPage[2] = 1045;  // the answer overdue from 1046 ms
    const std::vector<std::string> told = run.Run();
    EXPECT_NE(std::find(told.begin(), told.end(), "6065 heard \".\" page written, answers the page"), told.end());
    for (const std::string& event : told) EXPECT_EQ(event.find("overdue"), std::string::npos) << event;
    EXPECT_EQ(told.back(), "6590 " + Ended(RunEnding::Done, "/dev/ttyUSB0, 3 pages sent"));
}

}  // namespace
}  // namespace quillon::test
