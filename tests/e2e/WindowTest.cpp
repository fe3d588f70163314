// quillon-tool as a user meets it: the real program on a virtual X display, the
// simulated device behind a pseudo-terminal, UPGRADE clicked with the mouse at its place,
// what the window shows read from screenshots, and the window closed with its close box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/e2e/CloseRequest.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/BoxAnswers.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/Patience.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/WindowFailures.h"

namespace quillon::test {
namespace {

const QString kGoldenComplete = QUILLON_SOURCE_DIR "/tests/e2e/golden/program-complete.png";
constexpr int kUpgradeLimitMs = 60000;

// Places in the window's client area.
const QPoint kUpgradeCentre(80 + 56, 24 + 24);
const QPoint kPictureFace(80 + 20, 24 + 10);
const QRect kStatusLine(8, 152, 265, 27);
const QPoint kLampCentre(282 + 8, 157 + 8);
constexpr QRgb kLime = qRgb(0, 255, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);

class WindowE2e : public ::testing::Test {
protected:
    VirtualDisplay display;
    TempFolder folder{"quillon-window-e2e"};
    pid_t tool = -1;
    std::string window;  // the X window's id

    void SetUp() override
    {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        // In a sanitizer build, the X and font libraries that the window loads keep memory
        // to the end of the process, which the leak check would report as the window's own;
        // the window started from here is checked for every other fault. (No effect in a
        // plain build; each test runs in a process of its own.)
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    void TearDown() override
    {
        if (tool > 0 && !WaitForChild(tool, 0)) {
            kill(tool, SIGKILL);
            WaitForChild(tool, 5000);
        }
    }

    // Starts the window on the port, in the test's folder, and waits until it is shown.
    void StartTool(const std::string& port, std::vector<std::string> more = {})
    {
        const int log = open(folder.Path("tool.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        more.insert(more.begin(), {"--port", port});
        tool = display.Start(kTool, more, folder.Path().string(), log, log);
        close(log);
        ASSERT_GT(tool, 0);
        const auto found =
            display.Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quillon Tool D200$"}, kPatienceMs);
        const auto ids = Lines(found.Out);
        ASSERT_FALSE(ids.empty()) << found.Err << ReadFile(folder.Path("tool.log"));
        window = ids.front();
    }

    void ClickAt(QPoint place)
    {
        const auto clicked = display.Run(
            "xdotool",
            {"mousemove", "--window", window, std::to_string(place.x()), std::to_string(place.y()), "click", "1"},
            kPatienceMs);
        ASSERT_EQ(clicked.ExitStatus, 0) << clicked.Err;
    }

    // The ids of the visible windows whose name matches, waiting for one to appear.
    std::vector<std::string> FindWindows(const std::string& name)
    {
        return Lines(display.Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", name}, kPatienceMs).Out);
    }

    QImage Screenshot()
    {
        const std::string file = folder.Path("shot.png");
        display.Run("import", {"-window", window, file}, kPatienceMs);
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    }

    // Takes screenshots until the pixel has the colour; the last screenshot.
    QImage WaitForPixel(QPoint place, QRgb colour, int timeoutMs)
    {
        const long long deadline = MonotonicMs() + timeoutMs;
        QImage shot;
        do {
            shot = Screenshot();
            if (shot.valid(place) && shot.pixel(place) == colour) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (MonotonicMs() < deadline);
        return shot;
    }

    void CloseWindow() { ASSERT_TRUE(RequestClose(display.Name(), std::stoul(window))); }
};

TEST_F(WindowE2e, UpgradesTheDeviceWhenUpgradeIsClicked)
{
    const std::string image = folder.Path("Tormelin_Disp.hex");  // the file-name field's default
    std::ofstream(image, std::ios::binary) << ReadFile(QUILLON_SOURCE_DIR "/samples/Tormelin_Disp.hex");
    DevsimProcess device(
        kDevsim, {"--log", folder.Path("device.log"), "--image", folder.Path("received.hex"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    StartTool(device.Path());

    ClickAt(kUpgradeCentre);
    const QImage done = WaitForPixel(kPictureFace, kLime, kUpgradeLimitMs);
    ASSERT_EQ(done.pixel(kPictureFace), kLime) << ReadFile(folder.Path("tool.log"));
    // The DONE/NEW picture: its frame and its caption's black.
    EXPECT_EQ(done.pixel(80 + 1, 24 + 20), qRgb(0, 0, 0));
    EXPECT_EQ(done.pixel(80 + 60, 24 + 2), qRgb(255, 255, 255));
    int caption = 0;
    for (int x = 80 + 6; x < 80 + 108; ++x) caption += done.pixel(x, 24 + 24) == qRgb(0, 0, 0);
    EXPECT_GT(caption, 10);

    // "Program Complete" in the status line, as stored from a run of this very test.
    const QImage status = done.copy(kStatusLine);
    if (qEnvironmentVariableIsSet("QUILLON_UPDATE_GOLDEN")) {
        ASSERT_TRUE(status.save(kGoldenComplete));
    } else {
        const QImage golden = QImage(kGoldenComplete).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(golden.size(), status.size()) << kGoldenComplete.toStdString();
        int differing = 0;
        for (int y = 0; y < golden.height(); ++y)
            for (int x = 0; x < golden.width(); ++x)
                differing += qGray(golden.pixel(x, y)) / 48 != qGray(status.pixel(x, y)) / 48;
        EXPECT_LE(differing, 20) << "the status line does not read as stored";
    }

    // The device received the file's pages between the commands, and stored them.
    ASSERT_EQ(device.WaitForExit(), 0);
    const auto pages = PagesOf(image);
    ASSERT_FALSE(pages.empty());
    std::vector<std::string> expected{"X11Y", "X44Y"};
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(Lines(ReadFile(folder.Path("device.log"))), expected);
    EXPECT_EQ(PagesOf(folder.Path("received.hex")), pages);

    CloseWindow();
    EXPECT_EQ(WaitForChild(tool, kPatienceMs), 0);
}

TEST_F(WindowE2e, ClosingTheWindowDuringATransferEndsWithoutTheFinishCommand)
{
    const auto made = RunProcess(kHexgen, {"--bytes", "65536", "--seed", "5"}, kPatienceMs);
    ASSERT_EQ(made.ExitStatus, 0);
    std::ofstream(folder.Path("Tormelin_Disp.hex"), std::ios::binary) << made.Out;
    // A device that takes a fifth of a second a page: the 256 pages take almost a minute,
    // far longer than the window takes to close however busy the machine.
    DevsimProcess device(kDevsim, {"--log", folder.Path("device.log"), "--delay-ms", "200"});
    ASSERT_FALSE(device.Path().empty());
    StartTool(device.Path());

    ClickAt(kUpgradeCentre);
    ASSERT_EQ(WaitForPixel(kPictureFace, kYellow, kUpgradeLimitMs).pixel(kPictureFace), kYellow);
    const long long deadline = MonotonicMs() + kUpgradeLimitMs;
    while (Lines(ReadFile(folder.Path("device.log"))).size() < 5 && MonotonicMs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    CloseWindow();
    EXPECT_EQ(WaitForChild(tool, kPatienceMs), 0) << ReadFile(folder.Path("tool.log"));
    device.Stop();
    const auto log = Lines(ReadFile(folder.Path("device.log")));
    EXPECT_GE(log.size(), 5u);
    EXPECT_LT(log.size(), 2u + 256u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "X99Y"), 0);
}

TEST_F(WindowE2e, APortErrorIsShownInABoxAndTheProgramGoesOn)
{
    StartTool(folder.Path("no-such-port"));
    ClickAt(kUpgradeCentre);
    // The probe cannot open the port: the error box appears over the window.
    const auto boxes = FindWindows("^Quillon Tool$");
    ASSERT_EQ(boxes.size(), 1u) << ReadFile(folder.Path("tool.log"));
    const QImage box = QImage::fromData(
        QByteArray::fromStdString(display.Run("import", {"-window", boxes.front(), "png:-"}, kPatienceMs).Out));
    int iconRed = 0;  // the error icon
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const QRgb pixel = box.pixel(x, y);
            iconRed += qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
        }
    EXPECT_GT(iconRed, 50);
    // Enter on OK. The key's release reaches a box already gone, which xdotool reports
    // as an error: what counts is that the box closes.
    display.Run("xdotool", {"key", "--window", boxes.front(), "Return"}, kPatienceMs);
    const long long deadline = MonotonicMs() + kPatienceMs;
    auto boxShown = [&] {
        return !Lines(display.Run("xdotool", {"search", "--onlyvisible", "--name", "^Quillon Tool$"}, kPatienceMs).Out)
                    .empty();
    };
    while (boxShown() && MonotonicMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(boxShown());

    // The window stays and goes on.
    EXPECT_EQ(FindWindows("^Quillon Tool D200$"), std::vector<std::string>{window});
    EXPECT_EQ(WaitForChild(tool, 0), std::nullopt) << "the program ended";
    CloseWindow();
    EXPECT_EQ(WaitForChild(tool, kPatienceMs), 0);
}

// A port that cannot be opened, listed before the device's: its error box left open a
// while, then answered as a person or a tool would (tests/support/BoxAnswers.h).
class WindowBoxE2e : public WindowE2e, public ::testing::WithParamInterface<BoxAnswerCase> {
protected:
    void Answer(BoxAnswer answer, const std::string& box)
    {
        switch (answer) {
        case BoxAnswer::KeySentToTheBox:
            // The key's release reaches a box already gone, which xdotool reports as an
            // error, and then never comes: the key stays down.
            display.Run("xdotool", {"windowfocus", "--sync", box, "key", "--window", box, "Return"}, kPatienceMs);
            break;
        case BoxAnswer::KeyPressed:
            display.Run("xdotool", {"key", "Return"}, kPatienceMs);
            break;
        case BoxAnswer::OkClicked: {
            // OK lies in the box's bottom right corner.
            int width = 0, height = 0;
            for (const std::string& line :
                 Lines(display.Run("xdotool", {"getwindowgeometry", "--shell", box}, kPatienceMs).Out)) {
                if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
                if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
            }
            display.Run(
                "xdotool",
                {"mousemove", "--window", box, std::to_string(width - 45), std::to_string(height - 20), "click", "1"},
                kPatienceMs);
            break;
        }
        }
    }
};

TEST_P(WindowBoxE2e, TheRunGoesOnWhileTheBoxIsOpenAndEndsInDone)
{
    const BoxAnswerCase& c = GetParam();
    const std::string image = folder.Path("Tormelin_Disp.hex");
    std::ofstream(image, std::ios::binary) << ReadFile(QUILLON_SOURCE_DIR "/samples/Tormelin_Disp.hex");
    DevsimProcess device(kDevsim, {"--log", folder.Path("device.log"), "--baud", "115200", "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    StartTool(folder.Path("no-such-port"), {"--port", device.Path()});
    ClickAt(kUpgradeCentre);

    const auto boxes = FindWindows("^Quillon Tool$");
    ASSERT_EQ(boxes.size(), 1u) << ReadFile(folder.Path("tool.log"));
    std::this_thread::sleep_for(std::chrono::seconds(c.openSeconds));
    const auto deviceLog = [&] { return Lines(ReadFile(folder.Path("device.log"))); };
    if (c.openSeconds >= kBoxOpenThroughThePrepareSeconds) {
        // Meanwhile the search has gone on to the device's port, found the device and sent
        // it the prepare command, the box still open.
        EXPECT_TRUE(WaitFor([&] {
            const auto log = deviceLog();
            return std::find(log.begin(), log.end(), "X44Y") != log.end();
        })) << "the run stood still while the box was open";
    }
    Answer(c.answer, boxes.front());
    EXPECT_TRUE(WaitFor([&] {
        return Lines(display.Run("xdotool", {"search", "--onlyvisible", "--name", "^Quillon Tool$"}, kPatienceMs).Out)
            .empty();
    })) << "the box did not close";

    const QImage done = WaitForPixel(kPictureFace, kLime, kUpgradeLimitMs);
    ASSERT_EQ(done.pixel(kPictureFace), kLime) << ReadFile(folder.Path("tool.log"));
    ASSERT_EQ(device.WaitForExit(), 0);
    std::vector<std::string> expected{"X11Y", "X44Y"};
    const auto pages = PagesOf(image);
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(deviceLog(), expected);
    CloseWindow();
    EXPECT_EQ(WaitForChild(tool, kPatienceMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, WindowBoxE2e, ::testing::ValuesIn(kBoxAnswerCases), NameOfCase());

// A device that fails in the middle of the transfer (tests/support/WindowFailures.h).
class WindowFailureE2e : public WindowE2e, public ::testing::WithParamInterface<WindowFailure> {};

TEST_P(WindowFailureE2e, EndsInErrorWithinTheTimeOutAndErrorStartsANewSearch)
{
    const WindowFailure& c = GetParam();
    const long long timeoutMs = FailureTimeoutMs(c, kShortPageTimeoutS * 1000);
    std::ofstream(folder.Path("Tormelin_Disp.hex"), std::ios::binary)
        << ReadFile(QUILLON_SOURCE_DIR "/samples/Tormelin_Disp.hex");
    std::vector<std::string> options = c.device;
    options.insert(options.end(), {"--log", folder.Path("device.log")});
    DevsimProcess device(kDevsim, options);
    ASSERT_FALSE(device.Path().empty());
    StartTool(device.Path(), {"--timeout", std::to_string(timeoutMs / 1000)});
    ClickAt(kUpgradeCentre);

    // The failure comes when the device has the failing page (the probe and the prepare
    // command before it); ERROR is awaited from there, the error box closed with Enter.
    const std::size_t failed = 2 + static_cast<std::size_t>(c.page);
    const long long deadline = MonotonicMs() + kUpgradeLimitMs;
    long long failedAt = 0;
    bool boxSeen = false;
    QImage shot;
    while (MonotonicMs() < deadline) {
        if (!failedAt && Lines(ReadFile(folder.Path("device.log"))).size() >= failed) failedAt = MonotonicMs();
        const auto boxes =
            Lines(display.Run("xdotool", {"search", "--onlyvisible", "--name", "^Quillon Tool$"}, kPatienceMs).Out);
        if (!boxes.empty()) {
            boxSeen = true;
            display.Run("xdotool", {"key", "--window", boxes.front(), "Return"}, kPatienceMs);
            continue;
        }
        // ERROR is drawn just before the box shows: with a box to come, it is awaited too.
        shot = Screenshot();
        if (shot.pixel(kPictureFace) == kRed && (boxSeen || !c.box)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const long long endedAt = MonotonicMs();
    ASSERT_EQ(shot.pixel(kPictureFace), kRed) << ReadFile(folder.Path("tool.log"));
    ASSERT_GT(failedAt, 0);
    // Halfway to the next time-out that could have ended it: seconds of slack for a busy
    // machine's screenshots, and still told apart.
    EXPECT_LT(endedAt - failedAt, c.box ? timeoutMs / 2 : (timeoutMs + kDefaultPageTimeoutMs) / 2);
    EXPECT_EQ(boxSeen, c.box);
    if (c.lampLit) {
        EXPECT_EQ(shot.pixel(kLampCentre) == kLime, *c.lampLit) << "the lamp keeps its rule";
    }
    const auto log = Lines(ReadFile(folder.Path("device.log")));
    EXPECT_EQ(std::count(log.begin(), log.end(), "X99Y"), 0) << "no finish command";

    // A click on ERROR: UPGRADE comes back and a new search probes the port again.
    ClickAt(kPictureFace);
    const long long clickDeadline = MonotonicMs() + kPatienceMs;
    while (Screenshot().pixel(kPictureFace) == kRed && MonotonicMs() < clickDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(Screenshot().pixel(kPictureFace), kRed);
    if (!c.box) {
        const long long probeDeadline = MonotonicMs() + kPatienceMs;
        auto probes = [&] {
            const auto lines = Lines(ReadFile(folder.Path("device.log")));
            return std::count(lines.begin(), lines.end(), "X11Y");
        };
        while (probes() < 2 && MonotonicMs() < probeDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(probes(), 2);
        CloseWindow();
        EXPECT_EQ(WaitForChild(tool, kPatienceMs), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, WindowFailureE2e, ::testing::ValuesIn(kWindowFailures), NameOfCase());

}  // namespace
}  // namespace quillon::test
