// The Windows installer under Wine, from the Linux side: a silent installation puts both
// programs, the Start-menu shortcut and the entry in the list of installed programs in
// place, and the uninstaller that entry names takes all of it away again, silently too.
// It installs into the Program Files of the build's Wine prefix, which no other test uses,
// and leaves the prefix as it found it.
//
// Built with the Linux build; run from the Windows build's tests (see WineE2e.h), which
// name the installer in QUILLON_WINDOWS_SETUP where makensis made one.
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/wine/WineE2e.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

const std::string kUninstallKey = R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillonTool)";
const std::string kInstallFolder = R"(C:\Program Files\Quillon Tool)";
// Where Windows keeps what is to be deleted when it starts next.
const std::string kSessionManagerKey = R"(HKLM\System\CurrentControlSet\Control\Session Manager)";
const std::string kPendingRenames = "PendingFileRenameOperations";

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
    }

    void TearDown() override
    {
        if (!setup.empty()) RemoveInstallation();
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
        const std::regex line("^ +" + name + " +REG_[A-Z_]+ +(.*)$");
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
}

}  // namespace
}  // namespace quillon::test
