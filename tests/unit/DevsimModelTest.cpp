// What the simulated device answers to each message, when the answer may leave, which
// pages it keeps, and the faults the command line asks for. Messages arrive at chosen
// times; nothing sleeps.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/DevsimTestSupport.h"
#include "tools/devsim/DeviceModel.h"
#include "tools/devsim/MessageScanner.h"

namespace quillon::test {
namespace {

using devsim::DeviceModel;
using devsim::DeviceResponse;
using devsim::SteadyTime;

// A fixed instant in place of the real clock; the reply-time tests look at differences between
// instants, so its value does not matter.
const SteadyTime kStart{std::chrono::seconds(100)};
const std::string kIdentity = "<QBL1.07R\r";

// The device's responses to the messages, each cut by the scanner on its own and
// arriving at kStart; whatever is left open is handed over at the end.
std::vector<DeviceResponse> Answer(DeviceModel& device, const std::vector<std::string>& messages)
{
    devsim::MessageScanner scanner;
    std::vector<devsim::ScannedPiece> pieces;
    for (const std::string& message : messages) scanner.Feed(message, kStart, pieces);
    // A message without its closing Y stays open until the next X arrives or until this call.
    // Without it a final "X11" would give no response, and its case would come out one reply
    // short.
    scanner.Flush(pieces);
    std::vector<DeviceResponse> responses;
    for (const devsim::ScannedPiece& piece : pieces) responses.push_back(device.Handle(piece));
    return responses;
}

struct ModelCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Messages;
    std::vector<std::string> Replies;  // one per message; empty: nothing is sent
    // Counts distinct page addresses: a page sent twice counts once, and a page refused with the
    // error reply does not count.
    std::size_t PagesKept;
};

// GoogleTest finds this overload when it prints a parameter; without it a failure would show the
// struct as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << c.Name;
}

// With the X at index 0, the address fills 1 to 4 and the DataSum 5 to 8, so the change below hits
// the last digit of the sum. The new character is a valid digit and differs from the old one,
// which leaves the sum check as the one reason to refuse the frame. It has to be defined before
// the tables that copy it, as these objects are initialized in the order they are written.
const std::string kBadSum = [] {
    std::string frame = FrameOf(0x0040);
    frame[8] = frame[8] == '0' ? '1' : '0';
    return frame;
}();

// The page numbers in the options start at 1 and count good frames, resent ones included; bad
// frames and commands are passed over. Apart from --error-at, the faults here change the answer
// and still keep the page: a silent or muted device stores what it does not acknowledge. With
// --faulty-upgrades, X44Y starts the next upgrade but does not repeat the fault: after --reset-at
// 1, the second upgrade's page gets no answer instead of another identity, and the third upgrade
// is answered normally.
const ModelCase kModelCases[] = {
    {"Defaults", {}, {"X11Y", "X44Y", FrameOf(0), "X99Y"}, {kIdentity, "", ".\r", ""}, 1},
    {"ChosenAnswers", {"--identity", "<XYZ2.31Q", "--reply", "A"}, {"X11Y", FrameOf(0)}, {"<XYZ2.31Q\r", "A\r"}, 1},
    {"CrLf", {"--crlf"}, {"X11Y", FrameOf(0), kBadSum}, {kIdentity + "\n", ".\r\n", ":\r\n"}, 1},
    {"BadFramesAndUnknownCommandsGetTheErrorReply",
     {},
     {kBadSum, "X12Y", "X" + PageTextFor(0, PatternPage(1)), FrameOf(1)},
     {":\r", ":\r", ":\r", ".\r"},
     1},
    {"StrayBytesGetNothing", {}, {"\r\nY", FrameOf(0)}, {"", ".\r"}, 1},
    {"MessageCutShortGetsTheErrorReply", {}, {FrameOf(0), "X11"}, {".\r", ":\r"}, 1},
    {"Silent", {"--silent"}, {"X11Y", FrameOf(0), kBadSum}, {"", "", ""}, 1},
    {"ErrorAtPageTwoKeepsItOut", {"--error-at", "2"}, {FrameOf(0), FrameOf(1), FrameOf(2)}, {".\r", ":\r", ".\r"}, 2},
    {"BadFramesDoNotCount",
     {"--error-at", "2"},
     {FrameOf(0), kBadSum, "X12Y", FrameOf(1), FrameOf(2)},
     {".\r", ":\r", ":\r", ":\r", ".\r"},
     2},
    {"ResentPageCountsAgain", {"--error-at", "2"}, {FrameOf(5), FrameOf(5)}, {".\r", ":\r"}, 1},
    {"GarbageAtPageTwoStillKeepsIt",
     {"--garbage-at", "2"},
     {FrameOf(0), FrameOf(1), FrameOf(2)},
     {".\r", "?\r", ".\r"},
     3},
    {"MuteAfterOneStillAnswersCommands",
     {"--mute-after", "1"},
     {FrameOf(0), FrameOf(1), kBadSum, "X11Y"},
     {".\r", "", "", kIdentity},
     2},
    {"MuteAfterZero", {"--mute-after", "0"}, {FrameOf(0), "X11Y"}, {"", kIdentity}, 1},
    {"ResetAtTwoAnswersWithTheIdentityThenNoPage",
     {"--reset-at", "2"},
     {FrameOf(0), FrameOf(1), FrameOf(2), "X11Y"},
     {".\r", kIdentity, "", kIdentity},
     3},
    // A fault that passes: the next upgrade (its prepare command) finds the device well.
    {"MuteInTheFirstUpgradeOnly",
     {"--mute-after", "1", "--faulty-upgrades", "1"},
     {"X44Y", FrameOf(0), FrameOf(1), "X44Y", FrameOf(0), FrameOf(1)},
     {"", ".\r", "", "", ".\r", ".\r"},
     2},
    {"ResetInTheFirstTwoUpgradesOnly",
     {"--reset-at", "1", "--faulty-upgrades", "2"},
     {"X44Y", FrameOf(0), "X44Y", FrameOf(0), "X44Y", FrameOf(0), FrameOf(1)},
     {"", kIdentity, "", "", "", ".\r", ".\r"},
     2},
    {"ErrorAtAPageOfALaterUpgradeIsNone",
     {"--error-at", "3", "--faulty-upgrades", "1"},
     {"X44Y", FrameOf(0), FrameOf(1), "X44Y", FrameOf(0)},
     {"", ".\r", ".\r", "", ".\r"},
     2},
};

// The plain tests below share this name but not the fixture: the table's cases run in the suite
// Faults/DevsimModel, the plain ones in DevsimModel.
class DevsimModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(DevsimModel, AnswersAsTheOptionsSay)
{
    const devsim::DevsimOptions options = OptionsOf(GetParam().Arguments);
    // Each case needs a new device, because page counts, faults and kept pages carry over from one
    // message to the next.
    DeviceModel device(options);
    std::vector<std::string> replies;
    for (const DeviceResponse& response : Answer(device, GetParam().Messages)) replies.push_back(response.Reply);
    EXPECT_EQ(replies, GetParam().Replies);
    EXPECT_EQ(device.Image().PageCount(), GetParam().PagesKept);
}

// GoogleTest takes the test names from the Name fields, so these must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, DevsimModel, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& tested) { return tested.param.Name; });

TEST(DevsimModel, LogsEveryMessageAsReceived)
{
    const devsim::DevsimOptions options;
    DeviceModel device(options);
    const std::string text = PageTextFor(0x0100, PatternPage(3));
    std::vector<std::string> lines;
    // A page is logged without its X and Y. Stray bytes and the unfinished X0, which the X of the
    // next message cuts off, are marked with "? ". Control characters and the backslash itself are
    // written as \x and two digits, so a logged escape cannot be mistaken for the same characters
    // received.
    for (const DeviceResponse& response : Answer(device, {"X11Y", "X44Y", "X" + text + "Y", "\r\n\\", "X0", "X99Y"})) {
        lines.push_back(response.LogLine);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"X11Y", "X44Y", text, "? \\x0D\\x0A\\x5C", "? X0", "X99Y"}));
}

TEST(DevsimModel, OnlyTheFinishCommandFinishes)
{
    const devsim::DevsimOptions options;
    DeviceModel device(options);
    std::vector<bool> finish;
    // The unfinished X99 is closed by the X that follows it and must not count as the finish
    // command.
    for (const DeviceResponse& response : Answer(device, {"X11Y", "X44Y", FrameOf(0), "X99", "X99Y"})) {
        finish.push_back(response.Finish);
    }
    EXPECT_EQ(finish, (std::vector<bool>{false, false, false, false, true}));
}

TEST(DevsimModel, SendsAStrayLineBeforeTheAnswerToTheChosenPageOnly)
{
    const devsim::DevsimOptions options = OptionsOf({"--stray-at", "2", "--crlf"});
    DeviceModel device(options);
    std::vector<std::string> strays;
    std::vector<std::string> replies;
    // The bad frame between the pages gets its error reply but is not counted, so FrameOf(1) is
    // page 2 and carries the stray line.
    for (const DeviceResponse& response : Answer(device, {FrameOf(0), kBadSum, FrameOf(1), FrameOf(2)})) {
        strays.push_back(response.Stray);
        replies.push_back(response.Reply);
    }
    EXPECT_EQ(strays, (std::vector<std::string>{"", "", "#!\r\n", ""}));
    EXPECT_EQ(replies, (std::vector<std::string>{".\r\n", ":\r\n", ".\r\n", ".\r\n"}));

    // A chosen stray text replaces the default one and still gets the line end, here a bare
    // carriage return without --crlf.
    const devsim::DevsimOptions longNoise = OptionsOf({"--stray-at", "1", "--stray", "0123456789AB"});
    DeviceModel noisy(longNoise);
    EXPECT_EQ(Answer(noisy, {FrameOf(0)}).front().Stray, "0123456789AB\r");
}

TEST(DevsimModel, HangsUpWithTheAnswerToTheChosenPage)
{
    const devsim::DevsimOptions options = OptionsOf({"--hangup-after", "2"});
    DeviceModel device(options);
    // The bad frame is not counted here either, so the hang-up falls on the third message,
    // together with the normal reply to that page.
    const std::vector<DeviceResponse> responses = Answer(device, {FrameOf(0), kBadSum, FrameOf(1), "X11Y"});
    std::vector<bool> hangUps;
    for (const DeviceResponse& response : responses) hangUps.push_back(response.HangUp);
    EXPECT_EQ(hangUps, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(responses[2].Reply, ".\r");
}

// A page sent again replaces the one kept before; a refused page is not kept at all.
TEST(DevsimModel, KeepsTheLatestCopyOfEachAcceptedPage)
{
    const devsim::DevsimOptions refuseThird = OptionsOf({"--error-at", "3"});
    DeviceModel device(refuseThird);
    // The resent page counts as the second, so the third one, address 0x0002, is refused.
    Answer(device, {FrameOf(0x0001, 1), FrameOf(0x0001, 2), FrameOf(0x0002, 3), FrameOf(0x0105, 4)});

    const devsim::DevsimOptions options;
    // A device without faults that receives just the surviving frames supplies the expected image,
    // so no Intel HEX text has to be written out here.
    DeviceModel expected(options);
    Answer(expected, {FrameOf(0x0001, 2), FrameOf(0x0105, 4)});
    EXPECT_EQ(device.Image().ToIntelHex(), expected.Image().ToIntelHex());
    EXPECT_EQ(device.Image().PageCount(), 2u);
}

// When an answer may leave: once the message would have crossed the modelled line (10
// bits a byte), plus the device's time for a good page.
struct DueCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Message;
    long long DueUs;  // after the message's first byte
};

void PrintTo(const DueCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Without --baud the line takes no time. X11Y is 4 bytes or 40 bits, 694.4 microseconds at 57600
// baud, of which the fraction is dropped. A page frame is 522 bytes or 5220 bits: 90625
// microseconds at 57600 baud and 543750 at 9600. A device time of 50 ms adds 50000 for a good
// page, giving 140625, and nothing for a command or a bad frame.
const DueCase kDueCases[] = {
    {"ProbeAtOnce", {}, "X11Y", 0},
    {"PageAtOnce", {}, FrameOf(0), 0},
    {"DeviceTimeIsForGoodPagesOnly", {"--delay-ms", "50"}, "X11Y", 0},
    {"DeviceTimeForAPage", {"--delay-ms", "50"}, FrameOf(0), 50'000},
    {"ProbeOnTheLine", {"--baud", "57600"}, "X11Y", 694},        // 40 bits
    {"PageOnTheLine", {"--baud", "57600"}, FrameOf(0), 90'625},  // 5220 bits
    {"PageOnTheLineThenDeviceTime", {"--baud", "57600", "--delay-ms", "50"}, FrameOf(0), 140'625},
    {"BadFrameOnTheLineWithoutDeviceTime", {"--baud", "9600", "--delay-ms", "50"}, kBadSum, 543'750},
};

class DevsimReplyTime : public ::testing::TestWithParam<DueCase> {};

TEST_P(DevsimReplyTime, AnswerWaitsForTheLineAndTheDevice)
{
    const devsim::DevsimOptions options = OptionsOf(GetParam().Arguments);
    DeviceModel device(options);
    // Differs from kStart, so the due time has to follow from the arrival time in the piece
    // itself.
    const SteadyTime firstByte = kStart + std::chrono::milliseconds(7);
    // Goes to the device directly, without the scanner, so that the test sets the arrival time of
    // the first byte.
    const DeviceResponse response = device.Handle({devsim::PieceKind::Message, GetParam().Message, firstByte});
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(response.Due - firstByte).count(),
              GetParam().DueUs);
}

INSTANTIATE_TEST_SUITE_P(Timing, DevsimReplyTime, ::testing::ValuesIn(kDueCases),
                         [](const ::testing::TestParamInfo<DueCase>& tested) { return tested.param.Name; });

}  // namespace
}  // namespace quillon::test
