// The two roads of one logic, in virtual time: the window's (its 500 ms steps, the probe
// tick's slots, the 10 ms pacing tick) and the fast road a face may choose, on which each
// step goes as soon as what it waits for has happened and the prepare time is the only
// wait the device gives no answer for. Both roads handle every reply alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/TForm1.h"
#include "image/HexWriter.h"
#include "link/Probing.h"
#include "platform/Texts.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr VirtualClock::Ms kReplyDelay = 20;  // the fake device's answer time

// 600 bytes: three pages.
std::string ThreePageImage()
{
    std::vector<std::uint8_t> firmware(600);
    for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 13);
    return FormatIntelHex(0, firmware);
}

struct Machine {
    FakePlatform platform;
    std::vector<std::unique_ptr<FakeBootLoader>> devices;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<RecordingWindow> window;
    TempFolder folder{"quillon-pacing"};

    FakeBootLoader& AddDevice(const std::string& port)
    {
        platform.PortList.push_back(port);
        devices.push_back(std::make_unique<FakeBootLoader>(platform.Ports.Add(port)));
        devices.back()->ReplyDelay = kReplyDelay;
        return *devices.back();
    }
    FakeDevice& AddPortWithoutDevice(const std::string& port)
    {
        platform.PortList.push_back(port);
        return platform.Ports.Add(port);
    }
    void Start(TForm1::Pacing pacing, unsigned prepareWaitMs = TForm1::kWindowPrepareWaitMs)
    {
        form = std::make_unique<TForm1>(platform);
        form->SetPacing(pacing, prepareWaitMs);
        window = std::make_unique<RecordingWindow>(*form, platform.Clock);
        form->Edit1.SetText(folder.Write("firmware.hex", ThreePageImage()));
        form->Dispatch(&TForm1::Button4Click);
    }
    // Runs until the run has ended, and a minute more in which nothing may happen: a timer
    // left firing at once would never let virtual time move on.
    bool RunToTheEnd()
    {
        const bool ended =
            platform.Clock.RunUntil([&] { return form->Idle() && form->State.Ending != RunEnding::None; }, 120000);
        const std::size_t changes = window->Log().size();
        platform.Clock.AdvanceBy(60000);
        EXPECT_EQ(window->Log().size(), changes) << "the window changed after the run had ended";
        return ended;
    }
    std::optional<VirtualClock::Ms> When(const std::string& change) const { return window->FirstTime(change); }
};

// When each message reached the device: "X11Y", "X44Y", "page 1", ..., "X99Y".
std::vector<std::pair<std::string, VirtualClock::Ms>> Received(const FakeBootLoader& device)
{
    std::vector<std::pair<std::string, VirtualClock::Ms>> received;
    std::size_t page = 0;
    for (std::size_t i = 0; i < device.Messages.size(); ++i) {
        const std::string& message = device.Messages[i];
        received.emplace_back(message.size() == 520 ? "page " + std::to_string(++page) : message,
                              device.MessageTimes[i]);
    }
    return received;
}

using Timeline = std::vector<std::pair<std::string, VirtualClock::Ms>>;

TEST(RunPacing, TheFastRoadWaitsForTheDeviceAndItsPrepareTimeOnly)
{
    for (const unsigned prepare : {500u, 0u, 1500u}) {
        SCOPED_TRACE("prepare time " + std::to_string(prepare) + " ms");
        Machine m;
        FakeBootLoader& device = m.AddDevice("/dev/ttyUSB0");
        m.Start(TForm1::Pacing::Fast, prepare);
        ASSERT_TRUE(m.RunToTheEnd());

        // The probe at once; the prepare command on the identity's arrival; the first page
        // after the prepare time; each page and the finish command on the answer before.
        const VirtualClock::Ms first = kReplyDelay + prepare;
        EXPECT_EQ(Received(device), (Timeline{{"X11Y", 0},
                                              {"X44Y", kReplyDelay},
                                              {"page 1", first},
                                              {"page 2", first + kReplyDelay},
                                              {"page 3", first + 2 * kReplyDelay},
                                              {"X99Y", first + 3 * kReplyDelay}}));
        EXPECT_EQ(m.When("StatusBar1.Text=COM port detected"), 0u);
        EXPECT_EQ(m.When("StatusBar1.Text=/dev/ttyUSB0: Active"), kReplyDelay);
        EXPECT_EQ(m.When("Yellow.Visible=1"), first);
        EXPECT_EQ(m.When("Green.Visible=1"), first + 3 * kReplyDelay);
        EXPECT_EQ(m.form->State.Ending, RunEnding::Done);
        EXPECT_EQ(m.form->StatusBar1.Text(), text::kProgramComplete);
        EXPECT_FALSE(m.form->Timer4->Enabled()) << "the fast road's pacing tick runs only while a page is due";
    }
}

TEST(RunPacing, TheWindowsRoadKeepsItsStepsAndTicks)
{
    Machine m;
    FakeBootLoader& device = m.AddDevice("/dev/ttyUSB0");
    m.Start(TForm1::Pacing::Window);
    ASSERT_TRUE(m.RunToTheEnd());
    // The probe on the tick a second after the port list; the prepare command a step after
    // the slot's end; pages on the 10 ms tick after each answer (the first load at 5000 ms).
    const Timeline received = Received(device);
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[0], (std::pair<std::string, VirtualClock::Ms>{"X11Y", 2000}));
    EXPECT_EQ(received[1], (std::pair<std::string, VirtualClock::Ms>{"X44Y", 4500}));
    for (std::size_t page = 2; page <= 4; ++page) {
        const VirtualClock::Ms ready = page == 2 ? 5000 : received[page - 1].second + kReplyDelay;
        EXPECT_GE(received[page].second, ready) << received[page].first;
        EXPECT_LE(received[page].second, ready + 10) << received[page].first;
        EXPECT_EQ(received[page].second % 10, 0u) << received[page].first << " off the pacing tick";
    }
    const VirtualClock::Ms lastAnswer = received[4].second + kReplyDelay;
    EXPECT_GE(received[5].second, lastAnswer + 500);
    EXPECT_LT(received[5].second, lastAnswer + 510);
    EXPECT_TRUE(m.form->Timer4->Enabled()) << "the window's pacing tick runs for the window's life";
}

TEST(RunPacing, TheFastSearchMovesOnAtTheEndOfEachProbeWindowAndPastAPortThatCannotBeOpened)
{
    Machine m;
    FakeBootLoader& silent = m.AddDevice("/dev/ttyUSB0");
    silent.AnswerProbe = false;
    m.AddPortWithoutDevice("/dev/ttyUSB1").RefuseOpen = true;
    FakeBootLoader& device = m.AddDevice("/dev/ttyUSB2");
    m.Start(TForm1::Pacing::Fast);
    ASSERT_TRUE(m.RunToTheEnd());

    EXPECT_EQ(Received(silent), (Timeline{{"X11Y", 0}}));
    EXPECT_EQ(m.platform.Exceptions.size(), 1u) << "the port that cannot be opened is shown once";
    const Timeline received = Received(device);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], (std::pair<std::string, VirtualClock::Ms>{"X11Y", probing::kProbeWindowMs}));
    EXPECT_EQ(received[1], (std::pair<std::string, VirtualClock::Ms>{"X44Y", probing::kProbeWindowMs + kReplyDelay}));
    EXPECT_EQ(m.form->State.Ending, RunEnding::Done);
}

TEST(RunPacing, ASearchThatFindsNoDeviceEndsAtTheLastProbeWindowOnTheFastRoad)
{
    Machine m;
    m.AddDevice("/dev/ttyUSB0").AnswerProbe = false;
    m.AddDevice("/dev/ttyUSB1").AnswerProbe = false;
    m.Start(TForm1::Pacing::Fast);
    ASSERT_TRUE(m.RunToTheEnd());
    EXPECT_EQ(m.form->State.Ending, RunEnding::NoAnswer);
    EXPECT_EQ(m.When("StatusBar1.Text=" + std::string(text::kNoResponse)), 2 * probing::kProbeWindowMs);
}

// Every way a device answers a page is handled alike on both roads: the same pages reach
// the device, in the same order, and the run ends the same way with the same words.
TEST(RunPacing, BothRoadsHandleEveryReplyAlike)
{
    const struct {
        const char* name;
        std::map<std::size_t, std::string> replies;  // another answer to page N
        std::optional<std::size_t> muteAfter;
    } cases[] = {
        {"every page taken", {}, {}},
        {"a reply not understood resends the page", {{2, "?"}}, {}},
        {"a page NOT programmed", {{2, "N"}}, {}},
        {"an error reply", {{2, ":"}}, {}},
        {"the device resets at a page", {{2, "<QBL1.07>"}}, {}},
        {"no answer to a page", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Road {
            RunEnding ending;
            std::string status;
            std::vector<std::string> messages;
        };
        const auto run = [&](TForm1::Pacing pacing) {
            Machine m;
            FakeBootLoader& device = m.AddDevice("/dev/ttyUSB0");
            device.ReplyToPage = c.replies;
            device.MuteAfterPages = c.muteAfter;
            m.Start(pacing);
            EXPECT_TRUE(m.RunToTheEnd());
            return Road{m.form->State.Ending, m.form->StatusBar1.Text(), device.Messages};
        };
        const Road window = run(TForm1::Pacing::Window);
        const Road fast = run(TForm1::Pacing::Fast);
        EXPECT_EQ(fast.ending, window.ending);
        EXPECT_EQ(fast.status, window.status);
        EXPECT_EQ(fast.messages, window.messages);
    }
}

TEST(RunPacing, OnTheFastRoadAPageNotUnderstoodGoesAgainOnTheAnswer)
{
    Machine m;
    FakeBootLoader& device = m.AddDevice("/dev/ttyUSB0");
    device.ReplyToPage = {{2, "?"}};
    m.Start(TForm1::Pacing::Fast);
    ASSERT_TRUE(m.RunToTheEnd());
    const VirtualClock::Ms first = kReplyDelay + TForm1::kWindowPrepareWaitMs;
    EXPECT_EQ(Received(device), (Timeline{{"X11Y", 0},
                                          {"X44Y", kReplyDelay},
                                          {"page 1", first},
                                          {"page 2", first + kReplyDelay},
                                          {"page 3", first + 2 * kReplyDelay},  // page 2 again
                                          {"page 4", first + 3 * kReplyDelay},
                                          {"X99Y", first + 4 * kReplyDelay}}));
    EXPECT_EQ(device.Pages()[1], device.Pages()[2]);
}

}  // namespace
}  // namespace quillon::test
