// quillon-devsim as a real process on a real pseudo-terminal, talked to as the tool
// talks to the device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/PageText.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

const std::string kIdentity = "<QBL1.07R\r";

std::string Frame(const std::string& pageText)
{
    return "X" + pageText + "Y";
}
std::string GoodFrame(unsigned address = 0x0012, unsigned seed = 1)
{
    return Frame(PageTextFor(address, PatternPage(seed)));
}

// Decodes Intel HEX on its own terms: byte address -> value. Fails the test on a bad
// checksum, a record after the end-of-file record, or a missing end-of-file record.
std::map<std::uint32_t, std::uint8_t> DecodeIntelHex(const std::string& text)
{
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::istringstream lines(text);
    std::string line;
    std::uint32_t base = 0;  // from the latest extended-address record
    bool ended = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_FALSE(ended) << "record after the end-of-file record: " << line;
        EXPECT_EQ(line.at(0), ':');
        std::vector<std::uint8_t> fields;
        for (std::size_t at = 1; at + 1 < line.size(); at += 2) {
            fields.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(at, 2), nullptr, 16)));
        }
        std::uint8_t sum = 0;
        for (const std::uint8_t field : fields) sum = static_cast<std::uint8_t>(sum + field);
        EXPECT_EQ(sum, 0) << line;
        const std::size_t count = fields.at(0);
        EXPECT_EQ(fields.size(), count + 5) << line;
        const std::uint32_t offset = static_cast<std::uint32_t>(fields.at(1) << 8 | fields.at(2));
        switch (fields.at(3)) {
        case 0x00:
            for (std::uint32_t k = 0; k < count; ++k) bytes[base + offset + k] = fields.at(4 + k);
            break;
        case 0x01:
            ended = true;
            break;
        case 0x02:
            base = static_cast<std::uint32_t>(fields.at(4) << 8 | fields.at(5)) << 4;
            break;
        case 0x04:
            base = static_cast<std::uint32_t>(fields.at(4) << 8 | fields.at(5)) << 16;
            break;
        default:
            ADD_FAILURE() << "unexpected record " << line;
        }
    }
    EXPECT_TRUE(ended) << "no end-of-file record";
    return bytes;
}

class DevsimTest : public ::testing::Test {
protected:
    std::string InDirectory(const std::string& name) const { return directory_.Path(name); }

    // Starts the device and opens its line as the tool would.
    void Start(const std::vector<std::string>& arguments, const std::string& openThrough = {})
    {
        devsim_ = std::make_unique<DevsimProcess>(kDevsim, arguments);
        ASSERT_FALSE(devsim_->Path().empty()) << "quillon-devsim printed no path";
        line_ = std::make_unique<LinePeer>(openThrough.empty() ? devsim_->Path() : openThrough);
        ASSERT_TRUE(line_->IsOpen());
    }

    TempFolder directory_{"quillon-devsim-test"};  // outlives the device, which may write into it
    std::unique_ptr<DevsimProcess> devsim_;
    std::unique_ptr<LinePeer> line_;
};

// What comes back for a probe and then a good page, as options shape it.
struct ReplyCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string ProbeAnswer;
    std::string PageAnswer;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.Name;
}

class DevsimReplyTest : public DevsimTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(DevsimReplyTest, AnswersProbeAndPage)
{
    const ReplyCase& c = GetParam();
    Start(c.Arguments);
    ASSERT_TRUE(line_->Write("X11Y"));
    EXPECT_EQ(line_->Read(c.ProbeAnswer.size()), c.ProbeAnswer);
    ASSERT_TRUE(line_->Write(GoodFrame()));
    EXPECT_EQ(line_->Read(c.PageAnswer.size()), c.PageAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Options, DevsimReplyTest,
    ::testing::Values(ReplyCase{"Defaults", {}, kIdentity, ".\r"},
                      ReplyCase{"Chosen", {"--identity", "<XYZ2.31Q", "--reply", "A"}, "<XYZ2.31Q\r", "A\r"},
                      ReplyCase{"CrLf", {"--crlf"}, "<QBL1.07R\r\n", ".\r\n"},
                      ReplyCase{"Split", {"--split"}, kIdentity, ".\r"},
                      ReplyCase{"SplitWithAChosenPause", {"--split-ms", "5"}, kIdentity, ".\r"},
                      ReplyCase{"LateLineFeed", {"--crlf", "--lf-delay", "30"}, "<QBL1.07R\r\n", ".\r\n"},
                      ReplyCase{"Echo", {"--echo"}, "X11Y" + kIdentity, GoodFrame() + ".\r"}),
    [](const ::testing::TestParamInfo<ReplyCase>& tested) { return tested.param.Name; });

TEST_F(DevsimTest, BadFramesGetTheErrorReplyAndTheNextGoodFrameIsAnsweredAgain)
{
    std::string lowerCase = GoodFrame();
    lowerCase[100] = 'a';
    std::string notHex = GoodFrame();
    notHex[100] = 'G';
    const std::vector<std::uint8_t> data = PatternPage(2);
    std::string wrongSum = Frame(PageTextFor(0x0012, data));
    wrongSum[8] = wrongSum[8] == '0' ? '1' : '0';  // last digit of DataSum
    const std::string text = PageTextFor(0x0012, data);
    struct BadCase {
        const char* Name;
        std::string Bytes;
        std::string Answer;
    };
    const BadCase cases[] = {
        {"too short", Frame(text.substr(0, 518)), ":\r"},
        {"too long", Frame(text + "00"), ":\r"},
        {"lower-case digit", lowerCase, ":\r"},
        {"not a digit", notHex, ":\r"},
        {"wrong DataSum", wrongSum, ":\r"},
        {"lost Y", "X" + text, ":\r"},
        {"unknown command", "X12Y", ":\r"},
        {"bytes outside a message", "\r\n\x01junk", ""},
    };
    Start({});
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(line_->Write(c.Bytes + GoodFrame()));
        EXPECT_EQ(line_->Read(c.Answer.size() + 2), c.Answer + ".\r");
    }
}

TEST_F(DevsimTest, LogHoldsEveryMessageInOrderAndSurvivesSigterm)
{
    const std::string log = InDirectory("line.log");
    Start({"--log", log});
    const std::string page = PageTextFor(0x0100, PatternPage(3));
    const std::string shortFrame = Frame(page.substr(0, 10));
    ASSERT_TRUE(line_->Write("X11YX44Y" + Frame(page) + "\r\n\\" + shortFrame + "X99YX11Y"));
    // The last probe's answer shows that everything before it has been handled.
    EXPECT_EQ(line_->ReadThrough(kIdentity + ".\r:\r" + kIdentity), kIdentity + ".\r:\r" + kIdentity);

    EXPECT_EQ(devsim_->Stop(SIGTERM), 0);
    EXPECT_EQ(ReadFile(log), "X11Y\nX44Y\n" + page + "\n? \\x0D\\x0A\\x5C\n? " + shortFrame + "\nX99Y\nX11Y\n");
}

TEST_F(DevsimTest, ImageHoldsTheWrittenPagesAtTheirAddresses)
{
    const std::string image = InDirectory("received.hex");
    // Page 5 is refused with an error, so it is not written.
    Start({"--image", image, "--error-at", "5"});
    struct Sent {
        unsigned Address;
        unsigned Seed;
    };
    const Sent pages[] = {{0x0000, 1}, {0x0001, 2}, {0x0105, 3}, {0x0001, 4}, {0x0200, 5}};
    for (const Sent& page : pages) {
        ASSERT_TRUE(line_->Write(GoodFrame(page.Address, page.Seed)));
        ASSERT_EQ(line_->Read(2), page.Address == 0x0200 ? ":\r" : ".\r");
    }
    EXPECT_EQ(devsim_->Stop(SIGTERM), 0);

    std::map<std::uint32_t, std::uint8_t> expected;
    for (const Sent& page : {pages[0], pages[2], pages[3]}) {  // page 0x0001 as sent the second time
        const std::vector<std::uint8_t> data = PatternPage(page.Seed);
        for (std::uint32_t k = 0; k < data.size(); ++k) expected[page.Address * 256 + k] = data[k];
    }
    EXPECT_EQ(DecodeIntelHex(ReadFile(image)), expected);
}

// Which pages are answered how; a probe after three pages shows, by what arrives before
// its identity reply, every answer that the pages got.
struct FaultCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Answers;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.Name;
}

class DevsimFaultTest : public DevsimTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DevsimFaultTest, AnswersPagesAsTheFaultSays)
{
    Start(GetParam().Arguments);
    ASSERT_TRUE(line_->Write(GoodFrame(0, 1) + GoodFrame(1, 2) + GoodFrame(2, 3) + "X11Y"));
    EXPECT_EQ(line_->ReadThrough(kIdentity), GetParam().Answers + kIdentity);
}

INSTANTIATE_TEST_SUITE_P(Faults, DevsimFaultTest,
                         ::testing::Values(FaultCase{"None", {}, ".\r.\r.\r"},
                                           FaultCase{"ErrorAt2", {"--error-at", "2"}, ".\r:\r.\r"},
                                           FaultCase{"GarbageAt2", {"--garbage-at", "2"}, ".\r?\r.\r"},
                                           FaultCase{"MuteAfter1", {"--mute-after", "1"}, ".\r"},
                                           FaultCase{"MuteAfter0", {"--mute-after", "0"}, ""},
                                           FaultCase{"SplitCrLf", {"--split", "--crlf"}, ".\r\n.\r\n.\r\n"}),
                         [](const ::testing::TestParamInfo<FaultCase>& tested) { return tested.param.Name; });

TEST_F(DevsimTest, SilentDeviceAnswersNothing)
{
    // The echo comes back at once; a reply would have come before the next echo.
    Start({"--silent", "--echo"});
    const std::string messages = "X11Y" + GoodFrame() + "X12Y";
    ASSERT_TRUE(line_->Write(messages));
    EXPECT_EQ(line_->Read(messages.size()), messages);
    ASSERT_TRUE(line_->Write("X44Y"));
    EXPECT_EQ(line_->Read(4), "X44Y");
}

TEST_F(DevsimTest, HangsUpAfterAnsweringTheChosenPage)
{
    Start({"--hangup-after", "2"});
    ASSERT_TRUE(line_->Write(GoodFrame(0, 1)));
    EXPECT_EQ(line_->Read(2), ".\r");
    ASSERT_TRUE(line_->Write(GoodFrame(1, 2)));
    std::string before;
    EXPECT_TRUE(line_->WaitForHangUp(before));
    EXPECT_EQ(before, ".\r");
    EXPECT_EQ(devsim_->WaitForExit(), 0);
}

TEST_F(DevsimTest, ExitsAfterTheFinishCommandAndRemovesItsLink)
{
    const std::string link = InDirectory("device");
    devsim_ = std::make_unique<DevsimProcess>(kDevsim, std::vector<std::string>{"--link", link, "--exit-after-finish"});
    ASSERT_FALSE(devsim_->Path().empty());
    EXPECT_EQ(std::filesystem::read_symlink(link), devsim_->Path());
    line_ = std::make_unique<LinePeer>(link);
    ASSERT_TRUE(line_->IsOpen());

    ASSERT_TRUE(line_->Write("X44Y"));
    ASSERT_TRUE(line_->Write("X99Y"));
    EXPECT_EQ(devsim_->WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(DevsimTest, ModelledLineAndDeviceTimeHoldTheReplyBack)
{
    // 522 bytes at 57600 bit/s take 90.6 ms, then 50 ms of device time.
    Start({"--baud", "57600", "--delay-ms", "50"});
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(line_->Write(GoodFrame()));
    EXPECT_EQ(line_->Read(2), ".\r");
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::microseconds(140'600));
}

// What the timing file says: microseconds from the start, and the event.
std::vector<std::pair<long long, std::string>> ReadTiming(const std::string& path)
{
    std::istringstream lines(ReadFile(path));
    std::vector<std::pair<long long, std::string>> events;
    for (std::string line; std::getline(lines, line);) {
        const auto blank = line.find(' ');
        EXPECT_NE(blank, std::string::npos) << line;
        if (blank != std::string::npos) events.emplace_back(std::stoll(line.substr(0, blank)), line.substr(blank + 1));
    }
    return events;
}

TEST_F(DevsimTest, TimingNotesWhenEachMessageArrivedAndEachAnswerLeft)
{
    const std::string timing = InDirectory("timing.txt");
    Start({"--baud", "57600", "--timing", timing});
    ASSERT_TRUE(line_->Write("X11Y"));
    EXPECT_EQ(line_->ReadThrough(kIdentity), kIdentity);
    ASSERT_TRUE(line_->Write(GoodFrame()));
    EXPECT_EQ(line_->Read(2), ".\r");
    EXPECT_EQ(devsim_->Stop(SIGTERM), 0);

    const auto events = ReadTiming(timing);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].second, "in X11Y");
    EXPECT_EQ(events[1].second, "out");
    EXPECT_EQ(events[2].second, "in page");
    EXPECT_EQ(events[3].second, "out");
    // The answer to the page leaves once the frame would have crossed the modelled line.
    EXPECT_GE(events[3].first - events[2].first, 90'600);
}

TEST_F(DevsimTest, SplitReplyAndLateLineFeedLeaveInWritesOfTheirOwn)
{
    const std::string timing = InDirectory("timing.txt");
    // Pauses long enough that a reader on a busy machine still reads between them.
    Start({"--split-ms", "100", "--crlf", "--lf-delay", "1000", "--timing", timing});
    ASSERT_TRUE(line_->Write("X11Y"));
    const std::vector<std::string> reads = line_->ReadsThrough(kIdentity + "\n");
    std::string joined;
    for (const std::string& read : reads) joined += read;
    EXPECT_EQ(joined, kIdentity + "\n");
    // With 100 ms between the bytes and a second before the LF, the line hands the reply
    // over in several reads, the LF in one of its own.
    EXPECT_GT(reads.size(), 2u);
    EXPECT_EQ(reads.back(), "\n");
    EXPECT_EQ(devsim_->Stop(SIGTERM), 0);

    // One write a byte: the identity's 9 characters and the CR 100 ms apart, the LF a
    // second after the CR.
    const auto events = ReadTiming(timing);
    ASSERT_EQ(events.size(), 12u);
    EXPECT_EQ(events[0].second, "in X11Y");
    for (std::size_t k = 1; k < events.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(events[k].second, "out");
        if (k >= 2) {
            EXPECT_GE(events[k].first - events[k - 1].first, k == 11 ? 1'000'000 : 100'000);
        }
    }
}

TEST_F(DevsimTest, SurvivesRandomBytesAndStaysInStep)
{
    Start({});
    std::mt19937 random(7);
    const std::string alphabet = std::string("XYXY0123456789ABCDEFa\r\n\xFF") + '\0';
    std::string junk(64 * 1024, ' ');
    for (char& c : junk) c = alphabet[random() % alphabet.size()];
    // The "X" of the good frame ends whatever message the junk left open.
    ASSERT_TRUE(line_->Write(junk + GoodFrame() + "X11Y"));
    const std::string tail = ".\r" + kIdentity;
    const std::string answers = line_->ReadThrough(tail);
    ASSERT_GE(answers.size(), tail.size());
    EXPECT_EQ(answers.substr(answers.size() - tail.size()), tail);
    EXPECT_EQ(answers.find_first_not_of(":\r" + kIdentity), std::string::npos) << "only error replies to junk";
}

TEST_F(DevsimTest, RefusesABadCommandLine)
{
    const std::vector<std::string> badLines[] = {
        {"--identity", "<SHORT"},
        {"--identity", "QBL1.07R<<"},
        {"--error-at", "0"},
        {"--baud", "fast"},
        {"--delay-ms", "-5"},
        {"--bogus"},
        {"--log"},
        {"--reply", std::string("\r")},
    };
    for (const auto& arguments : badLines) {
        SCOPED_TRACE(arguments.front());
        DevsimProcess devsim(kDevsim, arguments);
        EXPECT_TRUE(devsim.Path().empty());
        EXPECT_EQ(devsim.WaitForExit(), 2);
    }
}

}  // namespace
}  // namespace quillon::test
