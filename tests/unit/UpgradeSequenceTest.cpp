// One whole upgrade in virtual time, from the UPGRADE click to the final report, and
// every way it can end otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/TForm1.h"
#include "image/HexLoader.h"
#include "image/HexWriter.h"
#include "link/Probing.h"
#include "link/Protocol.h"
#include "platform/Texts.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/ImageTestSupport.h"

namespace quillon::test {
namespace {

constexpr const char* kPort = "/dev/ttyS0";

std::vector<std::uint8_t> Firmware(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

// The page texts an upgrade of this firmware, written from address 0, must send in
// order: 256 bytes a page, page addresses from 0000 up, the last page filled with FF.
std::vector<std::string> ExpectedPages(const std::vector<std::uint8_t>& firmware)
{
    std::vector<std::string> pages;
    for (std::size_t at = 0; at < firmware.size(); at += kPageDataSize) {
        const auto end = firmware.begin() + static_cast<std::ptrdiff_t>(std::min(firmware.size(), at + kPageDataSize));
        pages.push_back(PageTextFor(static_cast<std::uint16_t>(at / kPageDataSize),
                                    {firmware.begin() + static_cast<std::ptrdiff_t>(at), end}));
    }
    return pages;
}

class Upgrade : public ::testing::Test {
protected:
    FakePlatform platform;
    FakeDevice& device = platform.Ports.Add(kPort);
    FakeBootLoader bootLoader{device};
    std::unique_ptr<TForm1> form;
    std::unique_ptr<RecordingWindow> window;
    TempFolder folder{"quillon-upgrade"};
    std::vector<std::unique_ptr<FakeBootLoader>> moreDevices;

    void SetUp() override
    {
        platform.PortList = {kPort};
        MakeForm({});
    }

    void MakeForm(std::vector<std::string> params)
    {
        window.reset();
        form = std::make_unique<TForm1>(platform, std::move(params));
        window = std::make_unique<RecordingWindow>(*form, platform.Clock);
    }

    // Writes the HEX text to a file and names it in the file-name field.
    std::string UseImage(const std::string& hex, const std::string& name = "firmware.hex")
    {
        const std::string path = folder.Write(name, hex);
        form->Edit1.SetText(path);
        return path;
    }

    // For each case of a table: a new window on a device of its own, on the only port
    // listed, after an earlier case's idle tick is over.
    FakeBootLoader& NewWindowAndDevice()
    {
        platform.Clock.AdvanceBy(20000);
        platform.Exceptions.clear();
        const std::string name = "/dev/ttyUSB" + std::to_string(moreDevices.size());
        platform.PortList = {name};
        moreDevices.push_back(std::make_unique<FakeBootLoader>(platform.Ports.Add(name)));
        MakeForm({});
        return *moreDevices.back();
    }

    void Click(void (TForm1::*handler)()) { form->Dispatch(handler); }
    void RunFor(VirtualClock::Ms duration) { platform.Clock.AdvanceBy(duration); }
    VirtualClock::Ms Now() const { return platform.Clock.Now(); }

    std::optional<VirtualClock::Ms> When(const std::string& change) const { return window->FirstTime(change); }
    std::optional<VirtualClock::Ms> WhenReceived(const std::string& message) const
    {
        for (std::size_t i = 0; i < bootLoader.Messages.size(); ++i)
            if (bootLoader.Messages[i] == message) return bootLoader.MessageTimes[i];
        return std::nullopt;
    }
    bool Received(const std::string& message) const { return WhenReceived(message).has_value(); }
    bool LampDark() const { return form->TxLedOff.Visible() && !form->TxLed.Visible(); }

    // The run has ended in the ERROR picture before the device took the image: the port
    // closed without the finish command, nothing left to move the run on. The lamp keeps
    // its rule: lit from the last probe or page written until an answer began to arrive
    // (lampLit: whether it is lit at the end; none: not checked).
    void ExpectEndedInError(const FakeBootLoader& its, RunEnding ending, const std::string& status,
                            std::optional<bool> lampLit)
    {
        EXPECT_TRUE(form->Red.Visible());
        EXPECT_FALSE(form->Yellow.Visible());
        EXPECT_FALSE(form->Button4.Visible());
        EXPECT_EQ(form->State.Ending, ending);
        EXPECT_EQ(form->StatusBar1.Text(), status);
        if (lampLit) {
            EXPECT_EQ(!LampDark(), *lampLit);
        }
        EXPECT_FALSE(form->ComPort1->Connected());
        EXPECT_EQ(std::count(its.Messages.begin(), its.Messages.end(), "X99Y"), 0);
        EXPECT_FALSE(When("StatusBar1.Text=Program Complete"));
        EXPECT_TRUE(form->Idle());
    }

    // A click on ERROR starts a new search, as after any other ending.
    void ExpectErrorStartsANewSearch()
    {
        const auto clicked = Now();
        Click(&TForm1::RedClick);
        EXPECT_FALSE(form->Red.Visible());
        EXPECT_TRUE(form->Button4.Visible());
        RunFor(500);
        EXPECT_EQ(window->FirstTime("StatusBar1.Text=COM port detected", clicked), clicked + 500);
        EXPECT_EQ(form->State.Ending, RunEnding::None);
    }

    // Changes the first data digit of page 2's first record in the loaded image, as if
    // the image were damaged after the load check; false when there is no such record.
    bool SpoilPageTwoInMemory()
    {
        std::vector<std::uint8_t>& image = form->State.ImageStorage;
        const auto line = std::string(image.begin(), image.end()).find(":10010000");
        if (line == std::string::npos) return false;
        image[line + 9] = image[line + 9] == '0' ? '1' : '0';
        return true;
    }
};

TEST_F(Upgrade, RunsFromTheClickToDoneOnTheExpectedTicks)
{
    const std::vector<std::uint8_t> firmware = Firmware(600);
    UseImage(FormatIntelHex(0, firmware));
    Click(&TForm1::Button4Click);
    RunFor(20000);

    EXPECT_EQ(When("StatusBar1.Text=COM port detected"), 500u);
    EXPECT_EQ(When("StatusBar1.Text=Trying : /dev/ttyS0"), 2000u);
    EXPECT_EQ(WhenReceived("X11Y"), 2000u);
    EXPECT_EQ(When("Label15.Text= V1.07"), 2020u);
    EXPECT_EQ(When("StatusBar1.Text=/dev/ttyS0: Active"), 4000u);
    EXPECT_EQ(WhenReceived("X44Y"), 4500u);
    EXPECT_EQ(When("Yellow.Visible=1"), 5000u);
    EXPECT_EQ(When("Button4.FontColour=255,255,0"), 5000u);

    // Pages: the first within one tick of the load, each further one within one tick
    // of the reply to the one before.
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(firmware));
    ASSERT_EQ(bootLoader.Pages().size(), 3u);
    VirtualClock::Ms previous = 5000;
    VirtualClock::Ms lastPage = 0;
    for (std::size_t i = 0; i < bootLoader.Messages.size(); ++i) {
        if (bootLoader.Messages[i].size() != 520) continue;
        EXPECT_LE(bootLoader.MessageTimes[i] - previous, 10u) << "page " << i;
        previous = bootLoader.MessageTimes[i] + bootLoader.ReplyDelay;
        lastPage = bootLoader.MessageTimes[i];
    }
    EXPECT_EQ(window->ValuesOf("ProgressBar1.Position").back(), "1000");

    // Hand-over on the first tick after the reply to the last page, the finish step 500 ms later.
    const VirtualClock::Ms lastReply = lastPage + bootLoader.ReplyDelay;
    const VirtualClock::Ms finish = WhenReceived("X99Y").value_or(0);
    EXPECT_GE(finish, lastReply + 500);
    EXPECT_LT(finish, lastReply + 510);
    EXPECT_EQ(When("StatusBar1.Text=Program Complete"), finish);
    EXPECT_EQ(When("Green.Visible=1"), finish);
    EXPECT_TRUE(LampDark());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(form->Label15.Visible());
    EXPECT_FALSE(form->Button4.Visible());
    EXPECT_TRUE(platform.Exceptions.empty());
}

TEST_F(Upgrade, AfterTheFinishStepExactlyOneIdleSequencerTickFollows)
{
    UseImage(FormatIntelHex(0, Firmware(256)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Green.Visible(); }, 20000));
    const auto finishedAt = Now();
    const auto logSize = window->Log().size();
    EXPECT_TRUE(form->Timer1->Enabled());
    RunFor(499);
    EXPECT_TRUE(form->Timer1->Enabled());
    RunFor(1);
    EXPECT_FALSE(form->Timer1->Enabled());
    RunFor(5000);
    EXPECT_EQ(window->Log().size(), logSize) << "the idle tick at " << finishedAt + 500 << " changed the window";
    EXPECT_EQ(form->State.PendingStep, StepNone);
}

TEST_F(Upgrade, TheLastMatchingRateArgumentWinsAndNearMissesAreIgnored)
{
    struct Case {
        std::vector<std::string> params;
        unsigned rate;
    };
    const Case cases[] = {
        {{}, 115200},
        {{"9600"}, 9600},
        {{"9600", "19200"}, 19200},
        {{"19200", "firmware.hex", "1200"}, 1200},
        {{"+9600", " 9600", "9600x", "115200", "300"}, 115200},
    };
    for (const auto& c : cases) {
        MakeForm(c.params);
        Click(&TForm1::Button4Click);
        EXPECT_EQ(form->ComPort1->BaudRate(), c.rate) << testing::PrintToString(c.params);
    }
}

TEST_F(Upgrade, NoSerialPortShowsTheErrorPictureAndSchedulesNothing)
{
    platform.PortList.clear();
    Click(&TForm1::Button4Click);
    RunFor(5000);
    EXPECT_EQ(When("StatusBar1.Text=No Comport found"), 500u);
    EXPECT_TRUE(form->Red.Visible());
    EXPECT_FALSE(form->Button4.Visible());
    EXPECT_FALSE(form->Timer1->Enabled());

    // The error picture starts the next run.
    platform.PortList = {kPort};
    Click(&TForm1::RedClick);
    EXPECT_FALSE(form->Red.Visible());
    EXPECT_TRUE(form->Button4.Visible());
    RunFor(500);
    EXPECT_EQ(form->StatusBar1.Text(), text::kComPortDetected);
}

TEST_F(Upgrade, ASilentDeviceEndsTheSearchWithTheLampLitFromTheLastProbe)
{
    bootLoader.AnswerProbe = false;
    Click(&TForm1::Button4Click);
    RunFor(10000);
    EXPECT_EQ(When("StatusBar1.Text=No Response from COMPORT"), 4000u);
    EXPECT_EQ(When("TxLed.Visible=1"), 2000u) << "lit by the probe";
    EXPECT_FALSE(When("TxLed.Visible=0")) << "and nothing answered";
    EXPECT_TRUE(form->Button4.Visible());
    EXPECT_FALSE(LampDark());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(form->State.PortIndex, 0u);
    EXPECT_FALSE(Received("X44Y"));
}

TEST_F(Upgrade, FileErrorsEndWithoutTheFinishCommand)
{
    struct Case {
        const char* what;
        std::string name;
        std::string content;  // empty: no file is written
        std::string status;   // the status text
        std::string detail;   // the whole of what it says in short, if it does
        VirtualClock::Ms reportedAt;
        bool errorPicture;  // ERROR, as for a damaged image; else UPGRADE, to correct the name
    };
    // Page 1 is good, page 2 holds a record with a wrong checksum (line 17).
    std::string damaged = FormatIntelHex(0, Firmware(512));
    const auto line = damaged.find(":10010000");
    damaged[line + 9] = damaged[line + 9] == '0' ? '1' : '0';
    // The file is checked when the prepare step comes (4500): nothing, not even the prepare
    // command, reaches the device, and the run ends as the load step would end it. A
    // damaged image ends as a damaged record met during the transfer would: in ERROR,
    // the reason in short on the status line and whole behind it.
    const Case cases[] = {
        {"another ending", "firmware.hex.bak", FormatIntelHex(0, Firmware(256)), std::string(text::kErrorInFilename),
         "", 4500, false},
        {"missing file", "missing.hex", "", std::string(text::kNoFileOfThisName), "", 5000, false},
        {"refused image", "gap.hex", FormatIntelHex(0x10, Firmware(256)), "Invalid HEX file: line 1",
         "Invalid HEX file: line 1: the first data record starts at address 0010, not on a 256-byte page boundary",
         5000, true},
        {"byte-order mark", "marked.hex", "\xEF\xBB\xBF" + FormatIntelHex(0, Firmware(256)), "Invalid HEX file: line 1",
         "Invalid HEX file: line 1: the file starts with a UTF-8 byte-order mark (the bytes EF BB BF), which is no "
         "part "
         "of the Intel HEX format: save the file as plain text without it",
         5000, true},
        {"checksum error", "damaged.hex", damaged, "Invalid HEX file: line 17",
         "Invalid HEX file: line 17: the record's checksum does not match", 5000, true},
        {"no record", "blank.hex", "\n", "Invalid HEX file",
         "Invalid HEX file: the file holds no Intel HEX record: no line starts with \":\"", 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.Clock.AdvanceBy(10000);  // an earlier case's idle tick is over
        MakeForm({});
        bootLoader.Messages.clear();
        bootLoader.MessageTimes.clear();
        if (c.content.empty())
            form->Edit1.SetText(folder.Path(c.name));
        else
            UseImage(c.content, c.name);
        const auto start = Now();
        Click(&TForm1::Button4Click);
        RunFor(8000);

        ASSERT_TRUE(When("StatusBar1.Text=/dev/ttyS0: Active"));
        EXPECT_EQ(form->StatusBar1.Text(), c.status);
        EXPECT_EQ(form->StatusBar1.Detail(), c.detail);
        EXPECT_EQ(*When("StatusBar1.Text=" + form->StatusBar1.Text()) - start, c.reportedAt);
        EXPECT_FALSE(When("Yellow.Visible=1"));
        EXPECT_EQ(form->Button4.Visible(), !c.errorPicture);
        EXPECT_EQ(form->Red.Visible(), c.errorPicture);
        EXPECT_FALSE(form->Yellow.Visible());
        EXPECT_FALSE(Received("X44Y"));
        EXPECT_FALSE(Received("X99Y"));
        EXPECT_TRUE(bootLoader.Pages().empty());
        EXPECT_FALSE(device.IsOpen());
        EXPECT_TRUE(LampDark());
        EXPECT_FALSE(form->State.FileNameError || form->State.FileMissing || form->State.FileInvalid);
        if (c.errorPicture) ExpectErrorStartsANewSearch();
    }
}

// Browse's "*.hex" lists FIRMWARE.HEX on Windows, whose file names ignore case: it is
// upgraded as firmware.hex would be.
TEST_F(Upgrade, AFileWhoseNameEndsInCapitalsIsUpgraded)
{
    UseImage(FormatIntelHex(0, Firmware(512)), "FIRMWARE.HEX");
    Click(&TForm1::Button4Click);
    RunFor(20000);
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(512)));
    EXPECT_TRUE(form->Green.Visible());
    EXPECT_EQ(form->StatusBar1.Text(), text::kProgramComplete);
    EXPECT_FALSE(When("StatusBar1.Text=Error in Filename"));
}

TEST_F(Upgrade, ADamagedRecordMetDuringTheTransferStopsWithTheErrorPictureAndTheNextRunSucceeds)
{
    // The load check refuses a damaged file; the transfer's own check is the safety net
    // for an image damaged after it: page 2's first record is spoiled in memory.
    const std::string hex = FormatIntelHex(0, Firmware(512));
    UseImage(hex);
    Click(&TForm1::Button4Click);
    RunFor(5000);  // the load step
    ASSERT_TRUE(form->State.TransferActive);
    ASSERT_TRUE(SpoilPageTwoInMemory());
    RunFor(10000);

    EXPECT_EQ(bootLoader.Pages().size(), 1u);
    EXPECT_TRUE(form->Red.Visible());
    EXPECT_FALSE(form->Yellow.Visible());
    EXPECT_TRUE(LampDark());
    EXPECT_FALSE(When("StatusBar1.Text=Program Complete"));
    EXPECT_FALSE(Received("X99Y"));

    // The user mends the file and clicks the error picture: a whole new run.
    UseImage(FormatIntelHex(0, Firmware(512)));
    bootLoader.Messages.clear();
    bootLoader.MessageTimes.clear();
    Click(&TForm1::RedClick);
    RunFor(15000);
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(512)));
    EXPECT_TRUE(form->Green.Visible());
    EXPECT_EQ(form->StatusBar1.Text(), text::kProgramComplete);
}

TEST_F(Upgrade, AHalfReplyLeftOnAPortThatStayedOpenDoesNotSpoilTheNextRun)
{
    // A damaged record stops the transfer after page 1 and leaves the port open. Then the
    // line brings the start of a reply without its CR, and the user starts again: the
    // retry probes the very port still open, and its identity reply must be read as the
    // first reply of the new run, not behind the stray characters.
    UseImage(FormatIntelHex(0, Firmware(512)));
    Click(&TForm1::Button4Click);
    RunFor(5000);  // the load step
    ASSERT_TRUE(SpoilPageTwoInMemory());
    RunFor(10000);
    ASSERT_TRUE(form->Red.Visible());
    ASSERT_TRUE(device.IsOpen());
    device.Send("<Q");
    RunFor(100);

    bootLoader.Messages.clear();
    bootLoader.MessageTimes.clear();
    Click(&TForm1::RedClick);
    RunFor(15000);
    EXPECT_FALSE(When("StatusBar1.Text=No Response from COMPORT"));
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(512)));
    EXPECT_TRUE(form->Green.Visible());
    EXPECT_EQ(form->StatusBar1.Text(), text::kProgramComplete);
}

// A device that does not take a page ends the run once the page time-out has passed
// since the page's first send, resends included: ERROR, and a status text that names
// the page and what the device said about it last.
TEST_F(Upgrade, APageTheDeviceDoesNotTakeEndsTheRunAtItsTimeOut)
{
    const struct {
        const char* what;
        void (*fault)(FakeBootLoader&);
        unsigned timeoutMs;  // 0: the default
        std::size_t page;    // the page not taken, from 1
        RunEnding ending;
        std::string status;
        std::optional<bool> lampLit;
    } cases[] = {
        {"an error reply", [](FakeBootLoader& b) { b.ReplyToPage[2] = ":"; }, 0, 2, RunEnding::PageRefused,
         "Page 2 of 4 refused by the device", false},
        {"silence", [](FakeBootLoader& b) { b.MuteAfterPages = 2; }, 2500, 3, RunEnding::PageUnanswered,
         "No answer to page 3 of 4", true},
        {"replies never understood: the page goes again and again",
         [](FakeBootLoader& b) {
             b.ReplyToPage[1] = ".";
             b.PageReply = "?";
         },
         2500, 2, RunEnding::PageRefused, "Unknown reply to page 2 of 4", std::nullopt},
        {"a line of another length", [](FakeBootLoader& b) { b.ReplyToPage[2] = "#!"; }, 2500, 2,
         RunEnding::PageRefused, "Unknown reply to page 2 of 4", false},
        {"an error reply to the last page", [](FakeBootLoader& b) { b.ReplyToPage[4] = ":"; }, 2500, 4,
         RunEnding::PageRefused, "Page 4 of 4 refused by the device", false},
    };
    const auto expected = ExpectedPages(Firmware(1000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBootLoader& loader = NewWindowAndDevice();
        c.fault(loader);
        if (c.timeoutMs) form->PageTimeoutMs = c.timeoutMs;
        const unsigned timeoutMs = form->PageTimeoutMs;
        UseImage(FormatIntelHex(0, Firmware(1000)));
        Click(&TForm1::Button4Click);
        ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Red.Visible(); }, Now() + 60000));

        const auto& messages = loader.Messages;
        const auto firstSend = std::find(messages.begin(), messages.end(), expected[c.page - 1]);
        ASSERT_NE(firstSend, messages.end());
        EXPECT_EQ(Now(), loader.MessageTimes[static_cast<std::size_t>(firstSend - messages.begin())] + timeoutMs);
        std::vector<std::string> sent = loader.Pages();
        sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
        EXPECT_EQ(sent,
                  std::vector<std::string>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(c.page)))
            << "the pages up to the one not taken, none after it";
        ExpectEndedInError(loader, c.ending, c.status, c.lampLit);
        ExpectErrorStartsANewSearch();
    }
}

// A reply that asks for the page again lands between two pacing ticks, and nothing follows
// it: the time-out that comes before the next tick still ends the run. The page has not
// been taken, though the device has spoken.
TEST_F(Upgrade, AResendAskedForJustBeforeTheTimeOutStillEndsTheRun)
{
    bootLoader.MuteAfterPages = 1;
    form->PageTimeoutMs = 2505;  // falls between two ticks of 10 ms
    UseImage(FormatIntelHex(0, Firmware(1000)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return bootLoader.Pages().size() == 2; }, 20000));
    const VirtualClock::Ms pageTwoSent = bootLoader.MessageTimes.back();
    platform.Clock.Schedule(pageTwoSent + form->PageTimeoutMs - 2, [&] { device.Send("?\r"); });
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Red.Visible(); }, pageTwoSent + 60000));
    EXPECT_EQ(Now(), pageTwoSent + form->PageTimeoutMs);
    ExpectEndedInError(bootLoader, RunEnding::PageRefused, "Unknown reply to page 2 of 4", false);
}

// A device that resets just before the page time-out: the time-out ends the run, and
// disarms the probe tick that the identity armed. The run is idle, as the front ends
// read its end (quillon-flash, the soak), and nothing the device says later starts it
// over.
TEST_F(Upgrade, AnIdentityJustBeforeTheTimeOutLeavesNothingArmed)
{
    bootLoader.MuteAfterPages = 1;
    form->PageTimeoutMs = 2505;  // falls between two ticks of 10 ms
    UseImage(FormatIntelHex(0, Firmware(1000)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return bootLoader.Pages().size() == 2; }, 20000));
    const VirtualClock::Ms pageTwoSent = bootLoader.MessageTimes.back();
    // Page 2 is asked for again, and before the next tick sends it the device resets.
    platform.Clock.Schedule(pageTwoSent + form->PageTimeoutMs - 4, [&] { device.Send("?\r"); });
    platform.Clock.Schedule(pageTwoSent + form->PageTimeoutMs - 2, [&] { device.Send(bootLoader.Identity + "\r"); });
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Red.Visible(); }, pageTwoSent + 60000));
    EXPECT_EQ(Now(), pageTwoSent + form->PageTimeoutMs);
    EXPECT_FALSE(form->State.ProbeArmed);
    EXPECT_TRUE(form->Idle());
    bootLoader.Messages.clear();
    device.Send("N\r", 100);
    RunFor(10000);
    EXPECT_TRUE(bootLoader.Messages.empty());
    EXPECT_EQ(form->StatusBar1.Text(), "Unknown reply to page 2 of 4");
}

// A device that resets during the transfer announces itself again; a port listed after
// its own is not probed in the middle of the transfer (naming it would close the
// transfer's port, and pages could go to whatever answered there).
TEST_F(Upgrade, ADeviceThatResetsDuringTheTransferEndsItOnItsOwnPort)
{
    FakeDevice& other = platform.Ports.Add("/dev/ttyUSB9");
    FakeBootLoader otherLoader(other);
    platform.PortList = {kPort, "/dev/ttyUSB9"};
    bootLoader.ReplyToPage[2] = bootLoader.Identity;
    bootLoader.MuteAfterPages = 2;
    UseImage(FormatIntelHex(0, Firmware(1000)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Red.Visible(); }, 60000));
    // On the first probe tick after the identity, well within page 3's time-out.
    const auto pageThreeSent = bootLoader.MessageTimes.back();
    EXPECT_LE(Now(), pageThreeSent + probing::kAnsweredIntervalMs);
    EXPECT_EQ(other.OpenCount(), 0);
    EXPECT_TRUE(otherLoader.Messages.empty());
    EXPECT_EQ(bootLoader.Pages().size(), 3u);
    ExpectEndedInError(bootLoader, RunEnding::PageUnanswered, "No answer to page 3 of 4", true);
    EXPECT_FALSE(form->Timer2->Enabled()) << "nothing goes on searching behind ERROR";
}

// A device may answer again after an error reply: within the time-out, even in its last
// milliseconds, the transfer goes on.
TEST_F(Upgrade, AnErrorReplyWaitsForTheDeviceToAnswerAgainWithinTheTimeOut)
{
    bootLoader.ReplyToPage[2] = ":";
    UseImage(FormatIntelHex(0, Firmware(1024)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Label3.Visible(); }, 20000));
    const VirtualClock::Ms pageTwoSent = bootLoader.MessageTimes.back();
    platform.Clock.Schedule(pageTwoSent + form->PageTimeoutMs - 5, [&] { device.Send(".\r"); });
    platform.Clock.AdvanceTo(pageTwoSent + form->PageTimeoutMs - 1);
    EXPECT_TRUE(form->Yellow.Visible());
    EXPECT_EQ(bootLoader.Pages().size(), 2u);
    RunFor(10000);
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(1024)));
    EXPECT_TRUE(form->Green.Visible());
    EXPECT_EQ(form->StatusBar1.Text(), text::kProgramComplete);
}

// A port that fails during the transfer, or after its last page before the finish step,
// is shown in the error box and ends the run in ERROR at once.
TEST_F(Upgrade, APortThatFailsDuringTheTransferEndsTheRunInError)
{
    const struct {
        const char* what;
        std::size_t afterPages;  // the fault comes once the device has this many pages
        void (*fault)(FakeDevice&);
        std::string box;
        std::string status;
        bool lampLit;  // lit by the page written last, when nothing of an answer was read since
    } cases[] = {
        {"a hang-up", 2, [](FakeDevice& d) { d.Unplug(); }, "ReadFile function failed", "Port failed at page 2 of 4",
         true},
        {"a write that fails", 1, [](FakeDevice& d) { d.FailWrites = true; }, "WriteFile function failed",
         "Port failed at page 2 of 4", true},
        {"a read that fails", 1, [](FakeDevice& d) { d.FailReads = true; }, "ReadFile function failed",
         "Port failed at page 1 of 4", true},
        {"a hang-up before the finish step", 4, [](FakeDevice& d) { d.Unplug(); }, "ReadFile function failed",
         "Port failed at page 4 of 4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBootLoader& loader = NewWindowAndDevice();
        FakeDevice& line = *platform.Ports.Find(platform.PortList.front());
        UseImage(FormatIntelHex(0, Firmware(1000)));
        Click(&TForm1::Button4Click);
        ASSERT_TRUE(platform.Clock.RunUntil(
            [&] {
                return loader.Pages().size() == c.afterPages &&
                       (c.afterPages < 4 ? !form->State.DeviceReady : form->State.PendingStep == StepFinish);
            },
            Now() + 60000));
        c.fault(line);
        RunFor(5000);
        ASSERT_EQ(platform.Exceptions.size(), 1u);
        EXPECT_EQ(platform.Exceptions[0].rfind(c.box + " (win error code: ", 0), 0u) << platform.Exceptions[0];
        EXPECT_EQ(loader.Pages().size(), c.afterPages);
        ExpectEndedInError(loader, RunEnding::PortFailure, c.status, c.lampLit);
        ExpectErrorStartsANewSearch();
    }
}

// The box for a port that cannot be opened is shown once the probe tick has returned:
// while it stays open the search goes on with the next port, the device's answers are
// handled and the upgrade runs, however long the box is left unanswered.
TEST_F(Upgrade, AnErrorBoxLeftOpenHoldsNothingUp)
{
    for (const VirtualClock::Ms openFor : {1000u, 3000u, 7000u}) {
        SCOPED_TRACE(std::to_string(openFor) + " ms open");
        FakeBootLoader& loader = NewWindowAndDevice();
        const std::string devicePort = platform.PortList.front();
        platform.PortList = {"/dev/ttyNone", devicePort};
        platform.Boxes.clear();
        platform.BoxOpenMs = openFor;
        const std::vector<std::uint8_t> firmware = Firmware(600);
        UseImage(FormatIntelHex(0, firmware));
        const VirtualClock::Ms start = Now();
        Click(&TForm1::Button4Click);
        ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Green.Visible(); }, start + 30000));

        ASSERT_EQ(platform.Boxes.size(), 1u);
        EXPECT_EQ(platform.Boxes[0].Kind, BoxKind::Error);
        EXPECT_EQ(platform.Boxes[0].Text.rfind("Unable to open com port (win error code: ", 0), 0u);
        EXPECT_EQ(platform.Boxes[0].Opened, start + 2000) << "once the probe tick that failed has returned";
        EXPECT_EQ(platform.Boxes[0].Answered, start + 2000 + openFor);
        // The same cadence as without a box: each port its 2 s, the device's port next.
        const auto received = [&](const std::string& message) -> std::optional<VirtualClock::Ms> {
            for (std::size_t i = 0; i < loader.Messages.size(); ++i)
                if (loader.Messages[i] == message) return loader.MessageTimes[i] - start;
            return std::nullopt;
        };
        EXPECT_EQ(received("X11Y"), 4000u);
        EXPECT_EQ(window->FirstTime("StatusBar1.Text=" + devicePort + ": Active", start), start + 6000);
        EXPECT_EQ(received("X44Y"), 6500u);
        EXPECT_EQ(window->FirstTime("Yellow.Visible=1", start), start + 7000);
        EXPECT_EQ(loader.Pages(), ExpectedPages(firmware));
        EXPECT_EQ(loader.Messages.back(), "X99Y");
        EXPECT_EQ(form->StatusBar1.Text(), text::kProgramComplete);
    }
}

// One box at a time: a failure while a box is open waits for it to be answered.
TEST_F(Upgrade, ABoxAskedForWhileAnotherIsOpenFollowsItsAnswer)
{
    platform.PortList = {"/dev/ttyNone0", "/dev/ttyNone1", kPort};
    platform.BoxOpenMs = 3000;
    UseImage(FormatIntelHex(0, Firmware(300)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Green.Visible(); }, 30000));
    ASSERT_EQ(platform.Boxes.size(), 2u);
    EXPECT_EQ(platform.Boxes[0].Opened, 2000u);
    EXPECT_EQ(platform.Boxes[1].Opened, platform.Boxes[0].Answered) << "asked for at 4000, while the first was open";
    EXPECT_EQ(platform.Boxes[1].Answered, 5000u + 3000u);
    EXPECT_EQ(WhenReceived("X11Y"), 6000u);
}

// "N": the device did not program the page. The transfer goes on to the last page and
// the finish command, but the device does not hold the image: the run ends in ERROR.
TEST_F(Upgrade, PagesAnsweredNotProgrammedEndTheUpgradeInErrorAfterTheFinishCommand)
{
    bootLoader.ReplyToPage[2] = bootLoader.ReplyToPage[4] = "N";
    UseImage(FormatIntelHex(0, Firmware(1000)));
    Click(&TForm1::Button4Click);
    // An "N" that answers no page is not counted: after the probe, and twice for page 2.
    platform.Clock.Schedule(4100, [&] { device.Send("N\r"); });
    device.OnWrite = [answer = device.OnWrite](FakeDevice& d, const std::string& bytes) {
        answer(d, bytes);
        if (bytes.starts_with("0001")) d.Send("N\r", 20);  // page 2's address, with its reply
    };
    RunFor(20000);
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(1000)));
    EXPECT_TRUE(Received("X99Y"));
    EXPECT_EQ(form->State.NotProgrammedPages, 2u);
    EXPECT_TRUE(form->Red.Visible());
    EXPECT_FALSE(form->Green.Visible());
    EXPECT_FALSE(form->Button4.Visible());
    EXPECT_EQ(form->StatusBar1.Text(), "2 of 4 pages NOT programmed");
    EXPECT_EQ(form->State.Ending, RunEnding::NotProgrammed);
    EXPECT_FALSE(When("StatusBar1.Text=Program Complete"));
    EXPECT_TRUE(LampDark()) << "the last page's answer was read";
    // A new run counts afresh.
    ExpectErrorStartsANewSearch();
    EXPECT_EQ(form->State.NotProgrammedPages, 0u);
}

// One page NOT programmed is enough: the device does not hold the image, whichever page
// it was, the first or the last, whose answer comes just before the finish step.
TEST_F(Upgrade, ASinglePageAnsweredNotProgrammedFailsTheUpgrade)
{
    for (const std::size_t page : {1u, 4u}) {
        SCOPED_TRACE(page);
        FakeBootLoader& loader = NewWindowAndDevice();
        loader.ReplyToPage[page] = "N";
        UseImage(FormatIntelHex(0, Firmware(1000)));
        Click(&TForm1::Button4Click);
        ASSERT_TRUE(
            platform.Clock.RunUntil([&] { return form->Red.Visible() || form->Green.Visible(); }, Now() + 60000));
        EXPECT_EQ(loader.Pages(), ExpectedPages(Firmware(1000)));
        EXPECT_EQ(form->State.NotProgrammedPages, 1u);
        EXPECT_TRUE(form->Red.Visible());
        EXPECT_FALSE(form->Green.Visible());
        EXPECT_EQ(form->StatusBar1.Text(), "1 of 4 pages NOT programmed");
        EXPECT_EQ(form->State.Ending, RunEnding::NotProgrammed);
    }
}

TEST_F(Upgrade, AnUnrecognisedReplyResendsTheSamePage)
{
    bootLoader.ReplyToPage[2] = "?";
    UseImage(FormatIntelHex(0, Firmware(768)));
    Click(&TForm1::Button4Click);
    RunFor(20000);

    const auto expected = ExpectedPages(Firmware(768));
    const auto pages = bootLoader.Pages();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0], expected[0]);
    EXPECT_EQ(pages[1], expected[1]);
    EXPECT_EQ(pages[2], expected[1]);
    EXPECT_EQ(pages[3], expected[2]);
    const auto positions = window->ValuesOf("ProgressBar1.Position");
    EXPECT_EQ(positions.back(), "1000");
    EXPECT_TRUE(form->Green.Visible());
}

// The file named when the prepare step runs is the run's image.
TEST_F(Upgrade, TheFileNameIsReadWhenThePrepareStepRuns)
{
    UseImage(FormatIntelHex(0, Firmware(256)), "first.hex");
    Click(&TForm1::Button4Click);
    RunFor(3000);  // probing
    UseImage(FormatIntelHex(0, Firmware(768)), "second.hex");
    RunFor(15000);
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(768)));
}

// The image is read once, and checked whole, before the prepare command: the file
// changed on disk after it, or another name in the file-name field, changes nothing that
// is sent.
TEST_F(Upgrade, TheImageCheckedBeforeThePrepareCommandIsTheImageSent)
{
    const std::string checked = UseImage(FormatIntelHex(0, Firmware(600)), "first.hex");
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return Received("X44Y"); }, 20000));
    folder.Write("first.hex", FormatIntelHex(0, Firmware(1200)));
    UseImage(FormatIntelHex(0, Firmware(256)), "second.hex");
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Green.Visible(); }, 20000));
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(600)));

    // An image given by a front end that has loaded it is sent as it is: the file named in
    // the field is not read at all.
    MakeForm({});
    bootLoader.StartAfresh();
    const std::string given = folder.Write("given.hex", FormatIntelHex(0, Firmware(300)));
    form->GivenImage = std::make_shared<const HexFileLoad>(LoadHexFile(given));
    std::filesystem::remove(given);
    form->Edit1.SetText(folder.Path("missing.hex"));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Green.Visible(); }, Now() + 20000));
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(300)));
}

TEST_F(Upgrade, AClickOnUpgradeWhileProbingStartsAgainFromDetection)
{
    platform.PortList = {"/dev/ttyACM0", kPort};  // probed in this order
    platform.Ports.Add("/dev/ttyACM0");
    UseImage(FormatIntelHex(0, Firmware(256)));
    bootLoader.AnswerProbe = false;
    Click(&TForm1::Button4Click);
    RunFor(2000);  // the first probe, on ttyACM0
    ASSERT_EQ(form->State.PortIndex, 1u);
    bootLoader.AnswerProbe = true;
    Click(&TForm1::Button4Click);
    RunFor(500);
    EXPECT_EQ(form->StatusBar1.Text(), text::kComPortDetected);
    EXPECT_EQ(form->State.PortIndex, 1u);
    RunFor(20000);
    // The search went on from the next port, where the device answers.
    EXPECT_EQ(When("StatusBar1.Text=Trying : /dev/ttyS0"), 4000u);
    EXPECT_TRUE(form->Green.Visible());
}

TEST_F(Upgrade, AClickOnTheGreenPictureRightAfterTheFinishWaitsForTheRunningInterval)
{
    UseImage(FormatIntelHex(0, Firmware(256)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->Green.Visible(); }, 20000));
    const auto finishedAt = Now();
    RunFor(200);
    Click(&TForm1::GreenClick);
    RunFor(300);
    EXPECT_EQ(*window->FirstTime("Green.Visible=0", finishedAt), finishedAt + 500);
    EXPECT_EQ(form->StatusBar1.Text(), text::kComPortDetected);
}

TEST_F(Upgrade, APortClosedDuringTheTransferIsOpenedAgainForTheNextPage)
{
    UseImage(FormatIntelHex(0, Firmware(768)));
    Click(&TForm1::Button4Click);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return bootLoader.Pages().size() == 1; }, 20000));
    // The reply to page 1 arrives; the port is closed before the next tick.
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form->State.DeviceReady; }, Now() + 1000));
    form->ComPort1->Close();
    RunFor(20000);
    EXPECT_EQ(device.OpenCount(), 2);
    EXPECT_EQ(bootLoader.Pages().size(), 3u);
    EXPECT_TRUE(form->Green.Visible());
}

// The start of a line that came before the port was closed is no part of what the port
// says once it is opened again: the reply to the next page is heard.
TEST_F(Upgrade, AnUnfinishedLineBeforeThePortWasClosedDoesNotSpoilTheNextReply)
{
    // Page 1's reply, then "ab", then the port closed: all before the next pacing tick.
    std::size_t collectedAtClose = 0;
    device.OnWrite = [&, answer = device.OnWrite](FakeDevice& d, const std::string& bytes) {
        answer(d, bytes);
        if (bytes.size() != 1 || bytes[0] != protocol::kFrameEnd || bootLoader.Pages().size() != 1) return;
        d.Send("ab", bootLoader.ReplyDelay);
        d.Clock().ScheduleIn(bootLoader.ReplyDelay, [&] {
            collectedAtClose = form->State.ReplyLength;
            form->ComPort1->Close();
        });
    };
    UseImage(FormatIntelHex(0, Firmware(768)));
    Click(&TForm1::Button4Click);
    RunFor(20000);
    ASSERT_EQ(collectedAtClose, 2u);
    EXPECT_EQ(device.OpenCount(), 2);
    EXPECT_EQ(bootLoader.Pages(), ExpectedPages(Firmware(768))) << "each page once";
    EXPECT_TRUE(form->Green.Visible());
    EXPECT_EQ(form->StatusBar1.Text(), text::kProgramComplete);
}

TEST_F(Upgrade, AFailedPrepareCommandStopsTheRunWithUpgradeAvailable)
{
    UseImage(FormatIntelHex(0, Firmware(256)));
    Click(&TForm1::Button4Click);
    RunFor(4000);  // the device has answered
    device.FailWrites = true;
    RunFor(5000);
    ASSERT_EQ(platform.Exceptions.size(), 1u);
    EXPECT_EQ(platform.Exceptions[0].rfind("WriteFile function failed (win error code: ", 0), 0u);
    EXPECT_EQ(form->State.PendingStep, StepLoad);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(form->Button4.Visible());
    EXPECT_FALSE(form->Yellow.Visible());
}

// The device's reply to the last page decides, whether the image ends on a page
// boundary (512 bytes) or inside a page (600 bytes, the last page partly filled).
TEST_F(Upgrade, TheReplyToTheLastPageDecidesTheOutcome)
{
    for (const std::size_t size : {512u, 600u}) {
        SCOPED_TRACE(size);
        const std::string hex = FormatIntelHex(0, Firmware(size));
        const std::size_t lastPage = (size + 255) / 256;

        // An error reply: nothing reads as success; the time-out ends the run in ERROR.
        platform.Clock.AdvanceBy(10000);
        MakeForm({});
        bootLoader.StartAfresh();
        bootLoader.ReplyToPage = {{lastPage, ":"}};
        UseImage(hex);
        Click(&TForm1::Button4Click);
        RunFor(30000);
        EXPECT_EQ(bootLoader.Pages().size(), lastPage);
        EXPECT_TRUE(form->Red.Visible());
        EXPECT_FALSE(form->Green.Visible());
        EXPECT_FALSE(When("StatusBar1.Text=Program Complete"));
        EXPECT_FALSE(Received("X99Y"));
        EXPECT_EQ(form->State.Ending, RunEnding::PageRefused);

        // An unrecognised reply: the last page goes again, then the upgrade completes.
        platform.Clock.AdvanceBy(10000);
        MakeForm({});
        bootLoader.StartAfresh();
        bootLoader.ReplyToPage = {{lastPage, "?"}};
        UseImage(hex);
        Click(&TForm1::Button4Click);
        RunFor(30000);
        const auto pages = bootLoader.Pages();
        ASSERT_EQ(pages.size(), lastPage + 1);
        EXPECT_EQ(pages[lastPage], pages[lastPage - 1]);
        EXPECT_TRUE(form->Green.Visible());
        EXPECT_EQ(form->StatusBar1.Text(), text::kProgramComplete);
        // The finish command follows the reply to the page sent again.
        EXPECT_GT(WhenReceived("X99Y").value_or(0), bootLoader.MessageTimes[bootLoader.Messages.size() - 2] + 500);
    }
}

}  // namespace
}  // namespace quillon::test
