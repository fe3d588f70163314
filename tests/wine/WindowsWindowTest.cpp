// quillon-tool.exe as a user meets it, under Wine on the prefix's virtual X display: the
// simulated device's pseudo-terminal mapped to a COM port, UPGRADE clicked with the mouse
// (or pressed with the keyboard) at its place, what the window shows read from
// screenshots, boxes answered with the keyboard, the window closed with Alt+F4. And the
// window's tests from inside (tests/win32/window/), which need a display too. The window
// tests take turns (tests/CMakeLists.txt): they share the display and Wine's desktop.
//
// Built with the Linux build; run from the Windows build's tests (see WineE2e.h).
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "tests/support/BoxAnswers.h"
#include "tests/support/CaseNames.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/Patience.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/WindowFailures.h"
#include "tests/wine/WineE2e.h"

namespace quillon::test {
namespace {

constexpr int kClientWidth = 304, kClientHeight = 184;
// Places in the window's client area.
constexpr int kUpgradeX = 80 + 56, kUpgradeY = 24 + 24;
constexpr int kFaceX = 80 + 20, kFaceY = 24 + 10;
constexpr int kBrowseX = 245 + 25, kBrowseY = 119 + 12;
constexpr int kLampX = 282 + 8, kLampY = 157 + 8;
constexpr std::uint32_t kLime = 0x00FF00, kYellow = 0xFFFF00, kRed = 0xFF0000;

// A screenshot as ImageMagick's import writes it in PPM: "P6", the size, 255, then RGB.
struct Screenshot {
    int Width = 0, Height = 0;
    std::string Bytes;  // RGB, row by row

    static Screenshot Of(const std::string& ppm)
    {
        Screenshot shot;
        std::istringstream header(ppm);
        std::string magic;
        int depth = 0;
        header >> magic >> shot.Width >> shot.Height >> depth;
        header.get();
        const auto start = static_cast<std::size_t>(header.tellg());
        if (magic != "P6" || depth != 255 || !header || ppm.size() < start + std::size_t(3) * shot.Width * shot.Height)
            return {};
        shot.Bytes = ppm.substr(start);
        return shot;
    }
    bool Valid(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    std::uint32_t Pixel(int x, int y) const
    {
        if (!Valid(x, y)) return 0xFFFFFFFF;
        const std::size_t at = (std::size_t(y) * Width + x) * 3;
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[i]));
        };
        return byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
    }
};

class WindowsWindow : public WineE2e {
protected:
    std::unique_ptr<VirtualDisplay> display;  // the prefix's
    std::string tool;
    pid_t started = -1;
    std::string window;  // the X window's id: Wine draws the frame inside it
    int clientLeft = 0, clientTop = 0;

    void SetUp() override
    {
        WineE2e::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string name = WineDisplay(wine);
        ASSERT_FALSE(name.empty()) << "the prefix's display did not start";
        display = std::make_unique<VirtualDisplay>(name);
        tool = windowsBin + "/quillon-tool.exe";
    }
    void TearDown() override
    {
        if (started > 0 && !WaitForChild(started, 0)) {
            kill(started, SIGKILL);
            WaitForChild(started, kPatienceMs);
        }
    }

    ProcessResult Xdotool(const std::vector<std::string>& arguments)
    {
        return display->Run("xdotool", arguments, kPatienceMs);
    }
    // The ids of the shown windows whose title matches. A search that meets a window as it
    // goes away ends in an X error, and finds nothing, however many windows match.
    std::vector<std::string> Windows(const std::string& title)
    {
        return Lines(Xdotool({"search", "--onlyvisible", "--name", title}).Out);
    }
    bool Shown(const std::string& title) { return !Windows(title).empty(); }
    // Waiting for one to appear: as long as a Windows program may take to start under Wine.
    std::vector<std::string> FindWindows(const std::string& title)
    {
        std::vector<std::string> found;
        WaitFor(
            [&] {
                found = Windows(title);
                return !found.empty();
            },
            kWineRunLimitMs);
        return found;
    }

    // Starts the window in the test's folder and waits until it is shown.
    void StartTool(const std::vector<std::string>& arguments)
    {
        const int log = open(folder.Path("tool.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        started = StartWindowsProgram(wine, tool, arguments, folder.Path().string(), log, log);
        close(log);
        ASSERT_GT(started, 0);
        const auto ids = FindWindows("^Quillon Tool D200$");
        ASSERT_FALSE(ids.empty()) << ReadFile(folder.Path("tool.log"));
        window = ids.front();
        // The frame around the client area: as wide on the left, the right and the bottom,
        // the title bar above.
        int width = 0, height = 0;
        for (const std::string& line : Lines(Xdotool({"getwindowgeometry", "--shell", window}).Out)) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        clientLeft = (width - kClientWidth) / 2;
        clientTop = height - kClientHeight - clientLeft;
        ASSERT_GE(clientLeft, 0);
        ASSERT_GT(clientTop, clientLeft) << "a title bar";
    }

    // At a place of the client area.
    void ClickAt(int x, int y)
    {
        const auto clicked = Xdotool({"mousemove", "--window", window, std::to_string(clientLeft + x),
                                      std::to_string(clientTop + y), "click", "1"});
        ASSERT_EQ(clicked.ExitStatus, 0) << clicked.Err;
    }
    // The key pressed as a user presses it, on the window with the keyboard's focus (a key
    // sent to a window without it would not reach the program). Without a window manager,
    // the focus is Wine's to give, and a box that opens before its program has a window of
    // its own does not get it: the focus is given as a window manager gives it to a window
    // clicked. A key that closes the window it went to can end xdotool before the key's
    // release (an X error about the window gone): the key is let go in any case, or the
    // display, which the next tests share, would have it held down.
    void Press(const std::string& windowId, const std::string& key)
    {
        Xdotool({"windowfocus", "--sync", windowId});
        Xdotool({"key", key});
        Xdotool({"keyup", key});
    }

    Screenshot Shot()
    {
        return Screenshot::Of(display->Run("import", {"-window", window, "-depth", "8", "ppm:-"}, kPatienceMs).Out);
    }
    std::uint32_t ClientPixel(const Screenshot& shot, int x, int y)
    {
        return shot.Pixel(clientLeft + x, clientTop + y);
    }
    // Takes screenshots until the client area's pixel has the colour; the last screenshot.
    Screenshot WaitForPixel(int x, int y, std::uint32_t colour, int limitMs = kPatienceMs)
    {
        const long long deadline = MonotonicMs() + limitMs;
        Screenshot shot;
        do {
            shot = Shot();
            if (ClientPixel(shot, x, y) == colour) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (MonotonicMs() < deadline);
        return shot;
    }
    // The box titled so, answered with Return, gone. A key pressed as a box appears may
    // reach it before it takes keys: pressed again until the box has gone.
    void AnswerBox(const std::string& title = "^Quillon Tool$")
    {
        const auto boxes = FindWindows(title);
        ASSERT_EQ(boxes.size(), 1u) << ReadFile(folder.Path("tool.log"));
        EXPECT_TRUE(WaitFor([&] {
            Press(boxes.front(), "Return");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return !Shown(title);
        })) << "the box did not close";
    }
    void CloseWindow()
    {
        Press(window, "alt+F4");
        EXPECT_EQ(WaitForChild(started, kPatienceMs), 0) << ReadFile(folder.Path("tool.log"));
        started = -1;
    }

    std::vector<std::string> DeviceLog() { return Lines(ReadFile(folder.Path("device.log"))); }
    long Probes()
    {
        const auto log = DeviceLog();
        return std::count(log.begin(), log.end(), "X11Y");
    }
    void Sample() { folder.Write("Tormelin_Disp.hex", ReadFile(QUILLON_SOURCE_DIR "/samples/Tormelin_Disp.hex")); }
};

TEST_F(WindowsWindow, ItsControlsPicturesAndKeysFromInside)
{
    const auto run = RunWindowsProgram(wine, windowsBin + "/win32_window_tests.exe", {}, kWineRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
}

TEST_F(WindowsWindow, UpgradesTheDeviceWhenUpgradeIsClicked)
{
    Sample();
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--log", folder.Path("device.log"), "--image",
                                                         folder.Path("stored.hex"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    StartTool({"--port", port.Name()});

    ClickAt(kUpgradeX, kUpgradeY);
    const Screenshot done = WaitForPixel(kFaceX, kFaceY, kLime);
    ASSERT_EQ(ClientPixel(done, kFaceX, kFaceY), kLime) << ReadFile(folder.Path("tool.log"));
    // The DONE/NEW picture: its frame and its caption's black.
    EXPECT_EQ(ClientPixel(done, 80 + 1, 24 + 20), 0x000000u);
    EXPECT_EQ(ClientPixel(done, 80 + 60, 24 + 2), 0xFFFFFFu);
    int caption = 0;
    for (int x = 80 + 6; x < 80 + 108; ++x) caption += ClientPixel(done, x, 24 + 24) == 0x000000u;
    EXPECT_GT(caption, 10);

    // The device received the file's pages between the commands, and stored them.
    ASSERT_EQ(device.WaitForExit(), 0);
    const auto pages = PagesOf(folder.Path("Tormelin_Disp.hex"));
    ASSERT_FALSE(pages.empty());
    std::vector<std::string> expected{"X11Y", "X44Y"};
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(DeviceLog(), expected);
    EXPECT_EQ(PagesOf(folder.Path("stored.hex")), pages);
    CloseWindow();
}

TEST_F(WindowsWindow, ClosingTheWindowDuringATransferEndsWithoutTheFinishCommand)
{
    folder.Write("Tormelin_Disp.hex", ReadFile(image));
    // A device that takes a fifth of a second a page: the image's 32 pages take far longer
    // than the window takes to close however busy the machine.
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--log", folder.Path("device.log"), "--delay-ms", "200"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    StartTool({"--port", port.Name()});

    ClickAt(kUpgradeX, kUpgradeY);
    ASSERT_EQ(ClientPixel(WaitForPixel(kFaceX, kFaceY, kYellow), kFaceX, kFaceY), kYellow);
    ASSERT_TRUE(WaitFor([&] { return DeviceLog().size() >= 5; }));
    CloseWindow();
    device.Stop();
    const auto log = DeviceLog();
    EXPECT_LT(log.size(), 2u + PagesOf(image).size());
    EXPECT_EQ(std::count(log.begin(), log.end(), "X99Y"), 0);
}

// Space on UPGRADE, which has the focus at start; DONE/NEW takes the focus when it
// replaces UPGRADE, and Return on it starts the next upgrade.
TEST_F(WindowsWindow, TheKeyboardDoesAWholeUpgradeAndStartsTheNext)
{
    Sample();
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--log", folder.Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    StartTool({"--port", port.Name()});

    Press(window, "space");
    ASSERT_EQ(ClientPixel(WaitForPixel(kFaceX, kFaceY, kLime), kFaceX, kFaceY), kLime)
        << ReadFile(folder.Path("tool.log"));
    Press(window, "Return");
    ASSERT_TRUE(WaitFor([&] { return Probes() == 2; })) << "no second search";
    ASSERT_EQ(ClientPixel(WaitForPixel(kFaceX, kFaceY, kLime), kFaceX, kFaceY), kLime);
    const auto log = DeviceLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "X99Y"), 2);
    CloseWindow();
}

// A port that cannot be opened, named before the device's: its error box left open a
// while, then answered as a person or a tool would (tests/support/BoxAnswers.h).
class WindowsWindowBox : public WindowsWindow, public ::testing::WithParamInterface<BoxAnswerCase> {
protected:
    void Answer(BoxAnswer answer, const std::string& box)
    {
        switch (answer) {
        case BoxAnswer::KeySentToTheBox:
            // Without the focus. The key's release reaches a box already gone, which
            // xdotool reports as an error, and then never comes: the key stays down.
            Xdotool({"key", "--window", box, "Return"});
            break;
        case BoxAnswer::KeyPressed:
            Press(box, "Return");
            break;
        case BoxAnswer::OkClicked: {
            // A box's one button lies in the middle of its bottom.
            int width = 0, height = 0;
            for (const std::string& line : Lines(Xdotool({"getwindowgeometry", "--shell", box}).Out)) {
                if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
                if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
            }
            Xdotool(
                {"mousemove", "--window", box, std::to_string(width / 2), std::to_string(height - 24), "click", "1"});
            break;
        }
        }
    }
};

TEST_P(WindowsWindowBox, TheRunGoesOnWhileTheBoxIsOpenAndEndsInDone)
{
    const BoxAnswerCase& c = GetParam();
    Sample();
    DevsimProcess device(kLinuxBin + "/quillon-devsim",
                         {"--log", folder.Path("device.log"), "--baud", "115200", "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    // COM49 lies below the ports the tests map and above those Wine maps: it does not exist.
    StartTool({"--port", "COM49", "--port", port.Name()});
    ClickAt(kUpgradeX, kUpgradeY);

    const auto boxes = FindWindows("^Quillon Tool$");
    ASSERT_EQ(boxes.size(), 1u) << ReadFile(folder.Path("tool.log"));
    std::this_thread::sleep_for(std::chrono::seconds(c.openSeconds));
    if (c.openSeconds >= kBoxOpenThroughThePrepareSeconds) {
        // Meanwhile the search has gone on to the device's port, found the device and sent
        // it the prepare command, the box still open.
        EXPECT_TRUE(WaitFor([&] {
            const auto log = DeviceLog();
            return std::find(log.begin(), log.end(), "X44Y") != log.end();
        })) << "the run stood still while the box was open";
    }
    Answer(c.answer, boxes.front());
    EXPECT_TRUE(WaitFor([&] { return !Shown("^Quillon Tool$"); })) << "the box did not close";

    const Screenshot done = WaitForPixel(kFaceX, kFaceY, kLime);
    ASSERT_EQ(ClientPixel(done, kFaceX, kFaceY), kLime) << ReadFile(folder.Path("tool.log"));
    ASSERT_EQ(device.WaitForExit(), 0);
    std::vector<std::string> expected{"X11Y", "X44Y"};
    const auto pages = PagesOf(folder.Path("Tormelin_Disp.hex"));
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(DeviceLog(), expected);
    // A key sent to the box may have stayed down: the display is the next test's too.
    Xdotool({"keyup", "Return"});
    CloseWindow();
}

INSTANTIATE_TEST_SUITE_P(Answers, WindowsWindowBox, ::testing::ValuesIn(kBoxAnswerCases), NameOfCase());

// A device that fails in the middle of the transfer (tests/support/WindowFailures.h).
class WindowsWindowFailure : public WindowsWindow, public ::testing::WithParamInterface<WindowFailure> {};

TEST_P(WindowsWindowFailure, EndsInErrorWithinTheTimeOutAndErrorStartsANewSearch)
{
    const WindowFailure& c = GetParam();
    const long long timeoutMs = FailureTimeoutMs(c, 5000);
    Sample();
    std::vector<std::string> options = c.device;
    options.insert(options.end(), {"--log", folder.Path("device.log")});
    DevsimProcess device(kLinuxBin + "/quillon-devsim", options);
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    StartTool({"--port", port.Name(), "--timeout", std::to_string(timeoutMs / 1000)});
    ClickAt(kUpgradeX, kUpgradeY);

    // The failure comes when the device has the failing page (the probe and the prepare
    // command before it); ERROR is awaited from there, the error box closed with Return.
    const std::size_t failed = 2 + static_cast<std::size_t>(c.page);
    const long long deadline = MonotonicMs() + kPatienceMs;
    long long failedAt = 0;
    bool boxSeen = false;
    Screenshot shot;
    while (MonotonicMs() < deadline) {
        if (!failedAt && DeviceLog().size() >= failed) failedAt = MonotonicMs();
        const auto boxes = Windows("^Quillon Tool$");
        if (!boxes.empty()) {
            boxSeen = true;
            Press(boxes.front(), "Return");
            continue;
        }
        shot = Shot();
        if (ClientPixel(shot, kFaceX, kFaceY) == kRed && (boxSeen || !c.box)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const long long endedAt = MonotonicMs();
    ASSERT_EQ(ClientPixel(shot, kFaceX, kFaceY), kRed) << ReadFile(folder.Path("tool.log"));
    ASSERT_GT(failedAt, 0);
    // Halfway to the next time-out that could have ended it: seconds of slack for a busy
    // machine's screenshots, and still told apart.
    EXPECT_LT(endedAt - failedAt, c.box ? timeoutMs / 2 : (timeoutMs + kDefaultPageTimeoutMs) / 2);
    EXPECT_EQ(boxSeen, c.box);
    if (c.lampLit) {
        EXPECT_EQ(ClientPixel(shot, kLampX, kLampY) == kLime, *c.lampLit) << "the lamp keeps its rule";
    }
    const auto log = DeviceLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "X99Y"), 0) << "no finish command";

    // A click on ERROR: UPGRADE comes back and a new search probes the port again.
    ClickAt(kFaceX, kFaceY);
    const long long clickDeadline = MonotonicMs() + kPatienceMs;
    while (ClientPixel(Shot(), kFaceX, kFaceY) == kRed && MonotonicMs() < clickDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(ClientPixel(Shot(), kFaceX, kFaceY), kRed);
    if (!c.box) EXPECT_TRUE(WaitFor([&] { return Probes() == 2; })) << "no new search";
    // After a hang-up the new search finds the port gone: its box, answered.
    if (c.box) AnswerBox();
    CloseWindow();
}

INSTANTIATE_TEST_SUITE_P(Failures, WindowsWindowFailure, ::testing::ValuesIn(kWindowFailures), NameOfCase());

TEST_F(WindowsWindow, BrowseCancelledSaysNoFileSelected)
{
    StartTool({});
    ClickAt(kBrowseX, kBrowseY);
    const auto dialogs = FindWindows("^Open$");
    ASSERT_EQ(dialogs.size(), 1u) << "the file dialog";
    Press(dialogs.front(), "Escape");
    AnswerBox();  // "No file selected"
    EXPECT_EQ(FindWindows("^Quillon Tool D200$"), std::vector<std::string>{window});
    CloseWindow();
}

// A program without a console: its help and a usage error are boxes, the statuses those of
// the Linux program. The help's box keeps its lines as written: its 20 lines of up to 87
// columns make a box wider than tall (a message box wraps them into a tall narrow one).
TEST_F(WindowsWindow, HelpAndAUsageErrorAreShownInABox)
{
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {{{"--help"}, 0}, {{"--timeout", "soon"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        started = StartWindowsProgram(wine, tool, c.arguments, folder.Path().string(), -1, -1);
        ASSERT_GT(started, 0);
        if (c.arguments.front() == "--help") {
            const auto boxes = FindWindows("^Quillon Tool$");
            ASSERT_EQ(boxes.size(), 1u);
            int width = 0, height = 0;
            for (const std::string& line : Lines(Xdotool({"getwindowgeometry", "--shell", boxes.front()}).Out)) {
                if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
                if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
            }
            EXPECT_GT(width, height) << width << " x " << height;
        }
        AnswerBox();
        EXPECT_EQ(WaitForChild(started, kPatienceMs), c.status);
        started = -1;
    }
}

}  // namespace
}  // namespace quillon::test
