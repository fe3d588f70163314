// The Windows installer under Wine, from the Linux side: a silent installation puts both
// programs, the Start-menu shortcut, the entry in the list of installed programs and the
// folder's entry in the system PATH in place, and the uninstaller that entry names takes
// all of it away again, silently too. It installs into the Program Files of the build's
// Wine prefix, which no other test uses, and leaves the prefix as it found it.
//
// Built with the Linux build; run from the Windows build's tests (see WineE2e.h), which
// name the installer in QUILLON_WINDOWS_SETUP where makensis made one.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "tests/support/Patience.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/wine/WineE2e.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

const std::string kUninstallKey = R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillonTool)";
const std::string kInstallFolder = R"(C:\Program Files\Quillon Tool)";
// Where Windows keeps what is to be deleted when it starts next.
const std::string kSessionManagerKey = R"(HKLM\System\CurrentControlSet\Control\Session Manager)";
const std::string kPendingRenames = "PendingFileRenameOperations";
// The machine's environment, whose PATH a new command prompt starts with.
const std::string kEnvironmentKey = R"(HKLM\System\CurrentControlSet\Control\Session Manager\Environment)";

class WindowsInstaller : public WineE2e {
protected:
    void SetUp() override
    {
        WineE2e::SetUp();
        if (IsSkipped()) return;
        setup = Environment("QUILLON_WINDOWS_SETUP");
        if (setup.empty()) GTEST_SKIP() << "no installer: QUILLON_WINDOWS_SETUP (makensis, Debian's nsis, makes it)";
        std::smatch name;
        const std::string file = fs::path(setup).filename().string();
        ASSERT_TRUE(std::regex_match(file, name, std::regex(R"(quillon-tool-(.+)-windows-x64-setup\.exe)"))) << file;
        version = name[1];
        const fs::path driveC = fs::path(wine.Prefix) / "drive_c";
        installFolder = driveC / "Program Files" / "Quillon Tool";
        shortcut = driveC / "ProgramData/Microsoft/Windows/Start Menu/Programs/Quillon Tool.lnk";
        // What a run that was killed half way left.
        RemoveInstallation();
        machinePath = Value(kEnvironmentKey, "Path");
        ASSERT_FALSE(machinePath.empty());
        ASSERT_EQ(machinePath.find(kInstallFolder), std::string::npos) << machinePath;
    }

    void TearDown() override
    {
        if (setup.empty()) return;
        RemoveInstallation();
        if (!machinePath.empty()) SetMachinePath(machinePath);
    }

    void SetMachinePath(const std::string& path) const
    {
        const ProcessResult set = Reg({"add", kEnvironmentKey, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", path, "/f"});
        EXPECT_EQ(set.ExitStatus, 0) << set.Err;
    }

    ProcessResult Reg(const std::vector<std::string>& arguments) const
    {
        return RunWindowsProgram(wine, "reg", arguments, kWineRunLimitMs);
    }

    bool KeyExists() const { return Reg({"query", kUninstallKey}).ExitStatus == 0; }

    // The value as `reg query` shows it: "    NAME    REG_SZ    VALUE".
    std::string Value(const std::string& key, const std::string& name) const
    {
        const ProcessResult query = Reg({"query", key, "/v", name});
        const std::regex line("^ +" + name + " +REG_[A-Z_]+ +(.*)$", std::regex::icase);
        for (const std::string& text : Lines(query.Out)) {
            std::smatch found;
            if (std::regex_match(text, found, line)) return found[1];
        }
        return {};
    }

    // NSIS's uninstaller runs on as a copy of itself in the temporary folder (~nsuA.tmp),
    // which it leaves for Windows to delete at the next start.
    std::vector<fs::path> UninstallerCopies() const
    {
        std::vector<fs::path> copies;
        std::error_code error;
        for (const auto& user : fs::directory_iterator(fs::path(wine.Prefix) / "drive_c/users", error)) {
            for (const auto& entry : fs::directory_iterator(user.path() / "Temp", error))
                if (entry.path().filename().string().starts_with("~nsu")) copies.push_back(entry.path());
        }
        return copies;
    }

    // Everything an installation and its uninstaller leave: the files, the shortcut, the
    // entry, the uninstaller's copy and the deletion it left for the next start (when no
    // other is pending: nothing else in the prefix schedules one).
    void RemoveInstallation() const
    {
        std::error_code error;
        fs::remove_all(installFolder, error);
        fs::remove(shortcut, error);
        Reg({"delete", kUninstallKey, "/f"});
        for (const fs::path& copy : UninstallerCopies()) fs::remove_all(copy, error);
        if (OnlyUninstallerCopies(Value(kSessionManagerKey, kPendingRenames)))
            Reg({"delete", kSessionManagerKey, "/v", kPendingRenames, "/f"});
    }

    // `reg query` shows the list of names joined by \0:
    // \??\C:\users\root\Temp\~nsu1.tmp\0\0\??\C:\users\root\Temp\~nsu1.tmp\Un.exe\0
    static bool OnlyUninstallerCopies(const std::string& pending)
    {
        bool any = false;
        for (std::size_t at = 0; at < pending.size();) {
            std::size_t end = pending.find("\\0", at);
            if (end == std::string::npos) end = pending.size();
            const std::string name = pending.substr(at, end - at);
            if (!name.empty()) {
                if (name.find("\\~nsu") == std::string::npos) return false;
                any = true;
            }
            at = end + 2;
        }
        return any;
    }

    bool AnythingInstalled() const { return fs::exists(installFolder) || fs::exists(shortcut) || KeyExists(); }

    std::string setup;
    std::string version;
    std::string machinePath;  // the prefix's own, put back at the end
    fs::path installFolder;
    fs::path shortcut;
};

TEST_F(WindowsInstaller, InstallsSilentlyAndItsUninstallerTakesEverythingAway)
{
    ASSERT_FALSE(AnythingInstalled());

    const ProcessResult install = RunWindowsProgram(wine, setup, {"/S"}, kWineRunLimitMs);
    ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
    for (const char* file : {"quillon-tool.exe", "quillon-flash.exe", "README.txt", "LICENSE.txt"})
        EXPECT_TRUE(fs::exists(installFolder / file)) << file;
    const ProcessResult said =
        RunWindowsProgram(wine, (installFolder / "quillon-flash.exe").string(), {"--version"}, kWineRunLimitMs);
    EXPECT_EQ(said.ExitStatus, 0) << said.Err;
    EXPECT_EQ(Lines(said.Out), std::vector<std::string>{"quillon-flash " + version});
    ASSERT_TRUE(fs::exists(shortcut));
    EXPECT_NE(ReadFile(shortcut.string()).find(kInstallFolder + R"(\quillon-tool.exe)"), std::string::npos)
        << "the shortcut starts the window";
    EXPECT_EQ(Value(kUninstallKey, "DisplayName"), "Quillon Tool");
    EXPECT_EQ(Value(kUninstallKey, "DisplayVersion"), version);
    EXPECT_EQ(Value(kUninstallKey, "InstallLocation"), kInstallFolder);
    // The folder at the end of the system PATH: a new command prompt starts the program by name.
    EXPECT_EQ(Value(kEnvironmentKey, "Path"), machinePath + ";" + kInstallFolder);
    const ProcessResult byName = RunWindowsProgram(wine, "cmd", {"/c", "quillon-flash --version"}, kWineRunLimitMs);
    EXPECT_EQ(Lines(byName.Out), std::vector<std::string>{"quillon-flash " + version}) << byName.Err;

    // What the list of installed programs runs to remove it without a word.
    const std::string quiet = Value(kUninstallKey, "QuietUninstallString");
    std::smatch command;
    ASSERT_TRUE(std::regex_match(quiet, command, std::regex(R"#("([^"]+)" (/S))#"))) << quiet;
    const ProcessResult uninstall = RunWindowsProgram(wine, command[1], {command[2]}, kWineRunLimitMs);
    ASSERT_EQ(uninstall.ExitStatus, 0) << uninstall.Out << uninstall.Err;
    // The uninstaller returns at once and goes on as its copy.
    const long long deadline = MonotonicMs() + kPatienceMs;
    while (AnythingInstalled() && MonotonicMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string left;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(installFolder, error))
        left += entry.path().string() + "\n";
    EXPECT_FALSE(fs::exists(installFolder)) << left;
    EXPECT_FALSE(fs::exists(shortcut));
    EXPECT_FALSE(KeyExists());
    EXPECT_EQ(Value(kEnvironmentKey, "Path"), machinePath);
}

// As a user goes through them, Return on each page: the installer and the uninstaller are
// titled as programs are ("Quillon Tool Setup", no blank after it), and the PATH is among
// what the installer offers, chosen.
TEST_F(WindowsInstaller, ShownItsPagesAreTitledAsProgramsAreAndThePathIsChosen)
{
    const VirtualDisplay display(WineDisplay(wine));
    ASSERT_FALSE(display.Name().empty());
    // A window a failure left open goes with its program, so that it holds nothing of the
    // prefix for the tests after this one.
    struct Leftovers {
        const VirtualDisplay& display;
        ~Leftovers()
        {
            display.Run("xdotool", {"search", "--name", "^Quillon Tool (Setup|Uninstall)", "windowkill", "%@"},
                        kPatienceMs);
        }
    } leftovers{display};
    // The programs driven through their windows write nothing worth reading; their output
    // is not this test's, which a copy of the uninstaller would hold open as long as it runs.
    const int noOutput = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto start = [&](const std::string& program) {
        return StartWindowsProgram(wine, program, {}, folder.Path().string(), noOutput, noOutput);
    };
    const auto shown = [&](const std::string& title) {
        return Lines(display.Run("xdotool", {"search", "--onlyvisible", "--name", title}, kPatienceMs).Out);
    };
    // Return on the window titled so until `done`. Without a window manager the focus is
    // given as one gives it to a window clicked; a key pressed as a page appears, or while
    // the files go in, does nothing, and is pressed again.
    const auto goThrough = [&](const std::string& title, const std::function<bool()>& done) {
        std::vector<std::string> found;
        ASSERT_TRUE(WaitFor([&] { return !(found = shown(title)).empty(); }, kWineRunLimitMs)) << title;
        EXPECT_TRUE(WaitFor(
            [&] {
                display.Run("xdotool", {"windowfocus", "--sync", found.front()}, kPatienceMs);
                display.Run("xdotool", {"key", "Return"}, kPatienceMs);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return done();
            },
            kWineRunLimitMs))
            << title;
    };

    const pid_t installer = start(setup);
    ASSERT_GT(installer, 0);
    goThrough("^Quillon Tool Setup$", [&] { return WaitForChild(installer, 0).has_value(); });
    if (HasFatalFailure()) return;
    EXPECT_TRUE(fs::exists(installFolder / "quillon-flash.exe"));
    EXPECT_EQ(Value(kEnvironmentKey, "Path"), machinePath + ";" + kInstallFolder);

    // The uninstaller goes on as its copy, which shows the pages.
    const pid_t uninstaller = start((installFolder / "Uninstall.exe").string());
    ASSERT_GT(uninstaller, 0);
    goThrough("^Quillon Tool Uninstall$", [&] { return shown("^Quillon Tool Uninstall").empty(); });
    EXPECT_EQ(WaitForChild(uninstaller, kPatienceMs), 0);
    EXPECT_FALSE(KeyExists());
    EXPECT_EQ(Value(kEnvironmentKey, "Path"), machinePath);
    close(noOutput);
}

// The rest of the system PATH stays as it was: a PATH longer than the 1024 characters an
// installer's own strings hold too; a folder the PATH held before is neither added twice
// nor taken away.
TEST_F(WindowsInstaller, ThePathKeepsItsOtherEntriesAndOnesOfItsOwn)
{
    std::string longPath = machinePath;
    for (int folder = 1; longPath.size() <= 2048; ++folder)
        longPath += R"(;C:\Tools\A folder of a developer's tools )" + std::to_string(folder) + R"(\bin)";
    const std::string held = machinePath + ";" + kInstallFolder + R"(;C:\Tools)";
    const struct {
        const char* what;
        std::string before;
        std::string installed;  // the PATH once installed
    } cases[] = {
        {"a PATH of over 2 KiB", longPath, longPath + ";" + kInstallFolder},
        {"a PATH that holds the folder already", held, held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetMachinePath(c.before);
        const ProcessResult install = RunWindowsProgram(wine, setup, {"/S"}, kWineRunLimitMs);
        ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
        EXPECT_EQ(Value(kEnvironmentKey, "Path"), c.installed);
        const ProcessResult uninstall =
            RunWindowsProgram(wine, (installFolder / "Uninstall.exe").string(), {"/S"}, kWineRunLimitMs);
        ASSERT_EQ(uninstall.ExitStatus, 0) << uninstall.Out << uninstall.Err;
        // The uninstaller returns at once and goes on as its copy.
        const long long deadline = MonotonicMs() + kPatienceMs;
        while (KeyExists() && MonotonicMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(KeyExists());
        EXPECT_EQ(Value(kEnvironmentKey, "Path"), c.before);
        RemoveInstallation();
    }
}

}  // namespace
}  // namespace quillon::test
