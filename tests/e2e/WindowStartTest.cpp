// How quillon-tool starts where there is no X display: its help and version anywhere, one
// line and status 1 without any display (never Qt's abort), and its window under a
// Wayland compositor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualDisplay.h"

namespace quillon::test {
namespace {

// Each short run goes through RunWithoutDisplay, which has env strip the display variables and run
// the tool to its end, so a test needs only the exit status and the two output streams. The
// Wayland test instead keeps two children alive: a Compositor, and the tool started with that
// compositor's Environment(). It follows the tool through the protocol trace in its log. Both
// polling loops there stop at kLimitMs, so a child that hangs fails the test instead of blocking
// it.
constexpr int kLimitMs = kPatienceMs;

// The tool with no display of any kind in its environment, plus the settings given.
ProcessResult RunWithoutDisplay(const std::vector<std::string>& settings, const std::vector<std::string>& arguments)
{
    // env reads its -u options first, then NAME=value words, then the program. The settings
    // therefore go between, and one of them can set again what was just removed, as DISPLAY=:65000
    // does.
    std::vector<std::string> words{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    words.insert(words.end(), settings.begin(), settings.end());
    words.push_back(kTool);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunProcess("/usr/bin/env", words, kLimitMs);
}

TEST(WindowStart, HelpAndVersionNeedNoDisplay)
{
    const ProcessResult help = RunWithoutDisplay({}, {"--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_EQ(help.Err, "");
    // rfind from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(help.Out.rfind("Usage: quillon-tool [options] [RATE]\n", 0), 0u) << help.Out;
    const ProcessResult version = RunWithoutDisplay({}, {"--version", "-9600"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(Lines(version.Out).size(), 1u) << version.Out;
}

TEST(WindowStart, WithoutADisplayItSaysSoInOneLineAndEndsWithStatus1)
{
    const struct {
        std::vector<std::string> settings;
        const char* says;
    } cases[] = {
        {{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"DISPLAY=:65000"}, "(DISPLAY=:65000)"},  // no X server answers there
        {{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=no-such-compositor"}, "WAYLAND_DISPLAY=no-such-compositor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // Neither the rate nor the unknown --foo may add a line or change the status.
        const ProcessResult run = RunWithoutDisplay(c.settings, {"-9600", "--foo"});
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_EQ(run.Out, "");
        ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
        EXPECT_EQ(run.Err.rfind("quillon-tool: ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("quillon-flash"), std::string::npos) << run.Err;
    }
}

TEST(WindowStart, ABadValueOfItsOwnOptionIsAUsageErrorBeforeAnyDisplayIsOpened)
{
    // No display is set here either, so status 2 instead of 1 shows that the value is checked
    // first.
    const ProcessResult run = RunWithoutDisplay({}, {"--timeout", "abc"});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Err,
              "quillon-tool: --timeout needs a number of seconds above 0 and up to a week, not \"abc\". See "
              "quillon-tool --help.\n");
}

// A headless Weston of its own, on a socket in a private runtime folder; stopped at the end.
class Compositor {
public:
    // A failed start is not reported here: the wait ends early or at the deadline, and the caller
    // has to ask Running().
    explicit Compositor(const TempFolder& folder) : runtime_(folder.Path().string())
    {
        const int log = open(folder.Path("weston.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        pid_ = StartProcess("/usr/bin/env",
                            {"XDG_RUNTIME_DIR=" + runtime_, "weston", "--backend=headless-backend.so",
                             "--socket=" + std::string(kSocket), "--idle-time=0"},
                            log, log);
        close(log);
        const long long deadline = MonotonicMs() + kLimitMs;
        // Weston creates its socket in XDG_RUNTIME_DIR, which is this folder, so the file's
        // appearance tells that clients have something to connect to.
        while (pid_ > 0 && !std::filesystem::exists(folder.Path(kSocket)) && MonotonicMs() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Compositor()
    {
        // With -1, kill would signal every process the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // SIGTERM gets 5 s to work; after SIGKILL the second wait collects the child.
        if (!WaitForChild(pid_, 5000)) {
            kill(pid_, SIGKILL);
            WaitForChild(pid_, 5000);
        }
    }
    // A copy's destructor would signal the same process a second time.
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The settings that put a program on this compositor.
    std::vector<std::string> Environment() const
    {
        // These are words for env, its option first; the caller appends further assignments and
        // then the program.
        return {"-u", "DISPLAY", "XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + std::string(kSocket),
                "QT_QPA_PLATFORM=wayland"};
    }
    bool Running() const { return pid_ > 0 && !WaitForChild(pid_, 0); }

private:
    static constexpr const char* kSocket = "quillon-wayland";
    std::string runtime_;
    pid_t pid_ = -1;
};

bool OnPath(const std::string& program)
{
    // command is built into the shell, hence sh.
    return RunProcess("/bin/sh", {"-c", "command -v " + program}, kLimitMs).ExitStatus == 0;
}

TEST(WindowStart, TheWindowOpensUnderAWaylandCompositor)
{
    if (!OnPath("weston")) GTEST_SKIP() << "weston is not installed (scripts/install-deps installs it)";
    const auto plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so";
    if (!std::filesystem::exists(plugin.toStdString()))
        GTEST_SKIP() << "Qt's Wayland plugin is not installed (qt6-wayland; scripts/install-deps installs it)";

    // Declared before the compositor, the folder outlives it, socket and log included.
    const TempFolder folder("quillon-wayland");
    const Compositor compositor(folder);
    ASSERT_TRUE(compositor.Running()) << ReadFile(folder.Path("weston.log"));

    // The protocol as the tool speaks it (WAYLAND_DEBUG): its window gets its title, the
    // compositor configures it, and the tool hands it a picture of itself.
    std::vector<std::string> words = compositor.Environment();
    // WAYLAND_DEBUG must precede the tool's path, or env would pass it on as an argument. The
    // window has to open even though the port does not exist.
    for (const std::string& word :
         {std::string("WAYLAND_DEBUG=client"), kTool, std::string("--port"), folder.Path("no-such-port")})
        words.push_back(word);
    const int log = open(folder.Path("tool.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t tool = StartProcess("/usr/bin/env", words, log, log);
    close(log);
    ASSERT_GT(tool, 0);
    // [^]* also crosses line ends, which a dot does not, so the three events may lie lines apart
    // but must come in this order. Asking for wl_buffer rules out an attach of nil, which shows
    // nothing.
    const std::regex shown(
        R"(set_title\("Quillon Tool D200"\)[^]*xdg_surface@\d+\.configure\([^]*-> wl_surface@\d+\.attach\(wl_buffer)");
    const long long deadline = MonotonicMs() + kLimitMs;
    bool mapped = false;
    while (!mapped && MonotonicMs() < deadline && !WaitForChild(tool, 0)) {
        mapped = std::regex_search(ReadFile(folder.Path("tool.log")), shown);
        if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Taken before the SIGTERM, so that the end requested below does not count as a crash.
    const bool stillRunning = !WaitForChild(tool, 0);
    kill(tool, SIGTERM);
    WaitForChild(tool, 5000);
    EXPECT_TRUE(mapped) << ReadFile(folder.Path("tool.log")).substr(0, 4000);
    EXPECT_TRUE(stillRunning);
}

}  // namespace
}  // namespace quillon::test
