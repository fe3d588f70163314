// The reply receiver against a scripted port: how bytes arriving in receive events of
// any size become reply lines, which lines are acted on, and what each reply changes.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingWindow.h"

namespace quillon::test {
namespace {

using namespace std::string_literals;

class ReceiverFixture {
public:
    FakePlatform platform;
    TForm1 form{platform};
    FakeDevice& device = platform.Ports.Add("COM1");
    std::unique_ptr<RecordingWindow> window;

    ReceiverFixture()
    {
        platform.Ports.Add("COM2");
        form.ComPort1->SetPort("COM1");
        form.ComPort1->Open();
        // The lamp as a probe or a page frame leaves it: lit.
        form.TxLedOff.Hide();
        form.TxLed.Show();
        window = std::make_unique<RecordingWindow>(form, platform.Clock);
    }

    // The bytes arrive as one receive event on the port that is open now.
    void Receive(const std::string& bytes)
    {
        FakeDevice* open = platform.LastSerialPort->Device();
        ASSERT_NE(open, nullptr);
        open->Send(bytes);
        platform.Clock.AdvanceBy(1);
    }

    // Flags the receiver sets: DeviceReady, ResendPage, SkipNextTick, ProbeArmed, Timer2 enabled.
    std::string Flags() const
    {
        const UpgradeState& s = form.State;
        std::string flags;
        if (s.DeviceReady) flags += 'D';
        if (s.ResendPage) flags += 'R';
        if (s.SkipNextTick) flags += 'S';
        if (s.ProbeArmed) flags += 'P';
        if (form.Timer2->Enabled()) flags += 'T';
        return flags;
    }

    // The changes to the window, in order, without the lamp.
    std::vector<std::string> LabelChanges() const
    {
        std::vector<std::string> changes;
        for (const std::string& line : window->Log()) {
            std::string change = line.substr(line.find(' ') + 1);
            if (change.rfind("TxLed", 0) != 0) changes.push_back(change);
        }
        return changes;
    }

    bool LampDark() const { return form.TxLedOff.Visible() && !form.TxLed.Visible(); }
};

struct ReceiverCase {
    const char* name;
    std::vector<std::string> reads;  // one receive event each
    bool probeArmed;                 // ProbeArmed before the first read
    std::uint32_t replyLength;       // ReplyLength after the last read
    const char* flags;               // see ReceiverFixture::Flags
    std::vector<std::string> changes;
    bool lampDark;
    std::string echo = {};  // what the tool wrote last, for a line that echoes
};

void PrintTo(const ReceiverCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string k99Y(99, 'y');

const ReceiverCase kReceiverCases[] = {
    {"PageWritten", {".\r"}, false, 0, "D", {"Label7.Visible=1", "Label7.Text=Programming flash"}, true},
    {"ErrorReplySetsNothing", {":\r"}, false, 0, "", {"Label3.Text=Error detected !!", "Label3.Visible=1"}, true},
    {"Ready", {">\r"}, false, 0, "D", {}, true},
    {"ProgramFlash", {"A\r"}, false, 0, "DT", {"Label7.Visible=1", "Label7.Text=Program flash"}, true},
    {"NotProgrammed", {"N\r"}, false, 0, "DT", {"Label7.Visible=1", "Label7.Text=NOT programmed"}, true},
    {"UnrecognisedAsksForTheSamePage", {"?\r"}, false, 0, "DR", {"Label10.Text=Err: ?"}, true},
    {"IdentityInOneRead",
     {"<12345678\r"},
     false,
     0,
     "DSPT",
     {"Label15.Text= V4567", "Label15.Visible=1", "Label5.Text=Received: <12345678", "Label5.Visible=1"},
     true},
    {"IdentitySplitFourAndSix",
     {"<123", "45678\r"},
     false,
     0,
     "DSPT",
     {"Label15.Text= V4567", "Label15.Visible=1", "Label5.Text=Received: <12345678", "Label5.Visible=1"},
     true},
    {"OneCharacterIdentityShowsNoVersion",
     {"<\r"},
     false,
     0,
     "DSPT",
     {"Label15.Text= V", "Label15.Visible=1", "Label5.Text=Received: <", "Label5.Visible=1"},
     true},
    {"NineCharactersWithoutCarriageReturnActAtOnce",
     {"A2345678X", "\r"},
     false,
     0,
     "DT",
     {"Label7.Visible=1", "Label7.Text=Program flash"},
     true},
    {"SecondReplyOfTheSameReadIsDropped",
     {".\r.\r"},
     false,
     0,
     "D",
     {"Label7.Visible=1", "Label7.Text=Programming flash"},
     true},
    {"CarriageReturnFirstDropsTheWholeRead", {"\r.", ">"}, false, 0, "D", {}, true},
    // A line stays collected until its carriage return; a line that its carriage return
    // ends with a count other than 1 or 9 is no reply and is dropped there, so that a
    // stray line of noise never merges with the reply after it.
    {"AnOpenLineStaysCollected", {"ab"}, false, 2, "", {}, true},
    {"ALineOfAnotherLengthIsDroppedAtItsCarriageReturn", {"ab\r"}, false, 0, "", {}, true},
    {"AStrayLineDoesNotSwallowTheNextReply",
     {"#!", "\r", ".\r"},
     false,
     0,
     "D",
     {"Label7.Visible=1", "Label7.Text=Programming flash"},
     true},
    {"TwoThenSevenCharactersAreEachDropped", {"N1\r", "2345678\r"}, false, 0, "", {}, true},
    // The stray line is dropped at its carriage return; the reply behind it in the same
    // read is the next line and is heard.
    {"AStrayLineAndAReplyInOneRead",
     {"#!\r.\r"},
     false,
     0,
     "D",
     {"Label7.Visible=1", "Label7.Text=Programming flash"},
     true},
    // A reply acted on before its carriage return came: that CR, late, only closes it, and
    // the next reply behind it in the same read is heard (a device that sends its bytes
    // slowly, answering the next page before the CR of the last answer has been read).
    {"TheLateCarriageReturnOfAReplyAndTheNextReplyInOneRead",
     {".", "\rA\r"},
     false,
     0,
     "DT",
     {"Label7.Visible=1", "Label7.Text=Programming flash", "Label7.Text=Program flash"},
     true},
    // A line feed is no part of a reply, wherever it falls: with the CR, alone in the next
    // read, in front of the next reply. It never asks for a resend.
    {"LineFeedWithTheCarriageReturn",
     {".\r\n"},
     false,
     0,
     "D",
     {"Label7.Visible=1", "Label7.Text=Programming flash"},
     true},
    {"LineFeedAloneInTheNextRead",
     {".\r", "\n"},
     false,
     0,
     "D",
     {"Label7.Visible=1", "Label7.Text=Programming flash"},
     true},
    {"LineFeedWithTheNextReply",
     {"A\r", "\n.\r"},
     false,
     0,
     "DT",
     {"Label7.Visible=1", "Label7.Text=Program flash", "Label7.Text=Programming flash"},
     true},
    {"LineFeedBeforeTheCarriageReturn",
     {"A\n\r"},
     false,
     0,
     "DT",
     {"Label7.Visible=1", "Label7.Text=Program flash"},
     true},
    {"NulCutsTheTextButNotTheCount",
     {"<1"s + '\0' + "345678\r"},
     false,
     0,
     "DSPT",
     {"Label15.Text= V", "Label15.Visible=1", "Label5.Text=Received: <1", "Label5.Visible=1"},
     true},
    // A count above 9 can never be acted on: it is dropped, and the next reply counts afresh.
    {"TenCharactersAreDroppedAndTheNextReplyIsHeard",
     {"<123456789\r", "A\r"},
     false,
     0,
     "DT",
     {"Label7.Visible=1", "Label7.Text=Program flash"},
     true},
    // Past 9 characters a line is noise up to its carriage return, however many reads it
    // takes: a reply-like piece of it is not heard, the reply after its CR is.
    {"ThreePilesOfFourStayOpenAsNoise", {"abcd", "efgh", "ijkl"}, false, 12, "", {}, true},
    {"NoiseLongerThanNineHidesTheShortLineInItsTail", {"0123456789", ".\r"}, false, 0, "", {}, true},
    {"TheReplyAfterLongNoiseIsHeard",
     {"0123456789", ".\r", "A\r"},
     false,
     0,
     "DT",
     {"Label7.Visible=1", "Label7.Text=Program flash"},
     true},
    {"NineThenOneActTwice",
     {".2345678X", "9\r"},
     false,
     0,
     "DR",
     {"Label7.Visible=1", "Label7.Text=Programming flash", "Label10.Text=Err: 9"},
     true},
    {"WhileResendPageEveryReadRewritesTheErrorText",
     {"?\r", "ab"},
     false,
     2,
     "DR",
     {"Label10.Text=Err: ?", "Label10.Text=Err: ab"},
     true},
    // While a probe waits, fewer than 4 waiting bytes are left for a later event.
    {"ProbingLeavesThreeBytesUnread", {".\r"}, true, 0, "P", {}, false},
    {"ProbingReadsThemWithTheNextBytes",
     {"<12", "345678\r"},
     true,
     0,
     "DSPT",
     {"Label15.Text= V4567", "Label15.Visible=1", "Label5.Text=Received: <12345678", "Label5.Visible=1"},
     true},
    // Once an identity reply has begun, every later piece is read, however small.
    // The ninth character acts; the CR that follows alone is read too, or it would be
    // left waiting in front of the next reply and cut it off.
    {"ProbingReadsAReplySentOneByteAtATime",
     {"<", "Q", "B", "L", "1", ".", "0", "7", "R", "\r"},
     true,
     0,
     "DPT",  // the pacing tick has taken SkipNextTick, 10 ms in
     {"Label15.Text= V1.07", "Label15.Visible=1", "Label5.Text=Received: <QBL1.07R", "Label5.Visible=1"},
     true},
    {"ProbingReadsSevenBytesThenThree",
     {"<QBL1.0", "7R\r"},
     true,
     0,
     "DSPT",
     {"Label15.Text= V1.07", "Label15.Visible=1", "Label5.Text=Received: <QBL1.07R", "Label5.Visible=1"},
     true},
    // More than the 100-byte read buffer: everything waiting is read, nothing is left over
    // to spoil the next reply, and ReplyLine keeps 99 characters at most.
    {"LongReadIsReadWhole",
     {".\r" + std::string(148, 'x'), "A\r"},
     false,
     0,
     "DT",
     {"Label7.Visible=1", "Label7.Text=Programming flash", "Label7.Text=Program flash"},
     true},
    {"LongLineIsDroppedUpToItsCarriageReturn",
     {std::string(250, 'x'), "A\r", ".\r"},
     false,
     0,
     "D",
     {"Label7.Visible=1", "Label7.Text=Programming flash"},
     true},
    {"LongLineTextStopsAt99Characters",
     {"?\r", std::string(300, 'y')},
     false,
     100,
     "DR",
     {"Label10.Text=Err: ?", "Label10.Text=Err: " + k99Y},
     true},
    // A line that echoes: an exact echo of what the tool wrote last, at the start of a
    // line, is left aside however it is cut, and the reply behind it is heard. It is no
    // answer: alone, it leaves the lamp lit.
    {"TheProbesEchoAndTheIdentityInOneRead",
     {"X11Y<QBL1.07R\r"},
     true,
     0,
     "DSPT",
     {"Label15.Text= V1.07", "Label15.Visible=1", "Label5.Text=Received: <QBL1.07R", "Label5.Visible=1"},
     true,
     "X11Y"},
    {"TheProbesEchoAloneLeavesTheLampLit", {"X11Y"}, true, 0, "P", {}, false, "X11Y"},
    {"AnEchoCutAnywhereThenTheReply",
     {"XA", "BCY.", "\r"},
     false,
     0,
     "D",
     {"Label7.Visible=1", "Label7.Text=Programming flash"},
     true,
     "XABCY"},
    {"ALineThatDoesNotEchoIsHeardAsItIs",
     {"<QBL1.07R\r"},
     true,
     0,
     "DSPT",
     {"Label15.Text= V1.07", "Label15.Visible=1", "Label5.Text=Received: <QBL1.07R", "Label5.Visible=1"},
     true,
     "X11Y"},
    {"AReplyThatOnlyBeginsLikeTheEchoIsTheLinesOwn", {"?\r"}, false, 0, "DR", {"Label10.Text=Err: ?"}, true, "?A"},
};

class ReceiverRules : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverRules, CollectAndAct)
{
    const ReceiverCase& c = GetParam();
    ReceiverFixture f;
    f.form.State.ProbeArmed = c.probeArmed;
    if (!c.echo.empty()) {
        f.form.State.ReplySession = f.form.ComPort1->Session();
        ExpectEcho(f.form.State, c.echo);
    }
    for (const std::string& read : c.reads) f.Receive(read);

    EXPECT_EQ(f.form.State.ReplyLength, c.replyLength);
    EXPECT_EQ(f.Flags(), c.flags);
    EXPECT_EQ(f.LabelChanges(), c.changes);
    EXPECT_EQ(f.LampDark(), c.lampDark);
    if (c.lampDark) {
        EXPECT_EQ(f.form.ComPort1->InputCount(), 0u) << "every waiting byte is read";
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, ReceiverRules, ::testing::ValuesIn(kReceiverCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ReplyReceiver, ProbingLeavesFewerThanFourBytesWaitingUntilMoreArrive)
{
    ReceiverFixture f;
    f.form.State.ProbeArmed = true;
    f.Receive("<");
    f.Receive("12");
    EXPECT_EQ(f.form.ComPort1->InputCount(), 3u);
    EXPECT_EQ(f.form.State.ReplyLength, 0u);
    f.Receive("3");
    EXPECT_EQ(f.form.ComPort1->InputCount(), 0u);
    EXPECT_EQ(f.form.State.ReplyLength, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.form.State.ReplyLine.data())), "<123");
}

// A reply begun in one read and closed by its carriage return in a later one leaves no line
// open: a short reply after it waits for four bytes, as the first did.
TEST(ReplyReceiver, ProbingWaitsForFourBytesAgainOnceACarriageReturnClosedTheReply)
{
    ReceiverFixture f;
    f.form.State.ProbeArmed = true;
    f.Receive("<QBL");
    f.Receive("1.07R\r");
    ASSERT_EQ(f.form.State.BootVersion, "1.07");
    f.Receive(".\r");
    EXPECT_EQ(f.form.ComPort1->InputCount(), 2u);
    EXPECT_FALSE(f.form.Label7.Visible()) << "the short reply was read and acted on";
}

// Characters of an unfinished reply belong to one opening of one port: closing, moving
// to another port or losing the port drops them, so the next reply stands on its own.
struct PortChange {
    const char* name;
    void (*change)(ReceiverFixture&);
    bool replyHeard;
};

void PrintTo(const PortChange& c, std::ostream* os)
{
    *os << c.name;
}

const PortChange kPortChanges[] = {
    {"NothingBetween", [](ReceiverFixture&) {}, false},
    {"ClosedAndOpenedAgain",
     [](ReceiverFixture& f) {
         f.form.ComPort1->Close();
         f.form.ComPort1->Open();
     },
     true},
    {"AnotherPortNamed", [](ReceiverFixture& f) { f.form.ComPort1->SetPort("COM2"); }, true},
    {"PortLostAndAnotherOpened",
     [](ReceiverFixture& f) {
         f.device.Unplug();
         f.form.ComPort1->SetPort("COM2");
         f.form.ComPort1->Open();
     },
     true},
};

class ReceiverPortChange : public ::testing::TestWithParam<PortChange> {};

TEST_P(ReceiverPortChange, DropsWhatWasCollectedOnTheEarlierPort)
{
    ReceiverFixture f;
    f.Receive("ab");
    ASSERT_EQ(f.form.State.ReplyLength, 2u);
    GetParam().change(f);
    f.Receive(".\r");
    EXPECT_EQ(f.form.State.DeviceReady, GetParam().replyHeard);
    EXPECT_EQ(f.form.State.ReplyLength, 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, ReceiverPortChange, ::testing::ValuesIn(kPortChanges),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace quillon::test
