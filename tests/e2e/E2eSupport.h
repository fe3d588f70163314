#pragma once
// What every end-to-end test needs: where the programs are, the text of a file, a program
// left running in the background, and a program's output made comparable as a whole.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Patience.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {

// The programs' folder: this build's, or the one QUILLON_BIN_DIR names when the tests run
// (the arm64 build's emulated/, whose scripts run its programs under qemu-user).
inline const std::string kBin = [] {
    const char* folder = std::getenv("QUILLON_BIN_DIR");
    return std::string(folder && *folder ? folder : QUILLON_BIN_DIR);
}();
inline const std::string kTool = kBin + "/quillon-tool";
inline const std::string kFlash = kBin + "/quillon-flash";
inline const std::string kDevsim = kBin + "/quillon-devsim";
inline const std::string kHexgen = kBin + "/quillon-hexgen";

// The page time-out (--timeout) of runs whose device fails on purpose: it ends them well
// before the default ten seconds, yet leaves a device on a busy machine time to answer the
// pages before the failing one (a second did not).
inline constexpr int kShortPageTimeoutS = 5;
inline const std::string kShortPageTimeout = std::to_string(kShortPageTimeoutS);
// How the command line says it: "within 5 s".
inline const std::string kWithinShortPageTimeout = "within " + kShortPageTimeout + " s";

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// /dev/null under a name in the folder: Qt locks a port by a file named after its path, so
// tests side by side (in this build or another) that opened /dev/null itself would find it
// locked by each other.
inline std::string LinkToDevNull(const TempFolder& folder)
{
    const std::string link = folder.Path("link-to-dev-null");
    std::filesystem::create_symlink("/dev/null", link);
    return link;
}

// The page texts an upgrade of the file sends, as the dry run shows them.
inline std::vector<std::string> PagesOf(const std::string& hexFile)
{
    return Lines(RunProcess(kFlash, {"--dry-run", hexFile}, 60000).Out);
}

// The text with each name replaced by its stand-in (a terminal's path by "PORT"), the
// times and rates that differ from run to run by "M:SS" and "R/s", and without the lines
// that tell of an answer coming late (a busy machine brings them about), so that a whole
// output can be held against a golden one.
inline std::string Normalised(std::string text, const std::vector<std::pair<std::string, std::string>>& names = {})
{
    for (const auto& [name, standIn] : names) {
        if (name.empty()) continue;
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + standIn.size()))
            text.replace(at, name.size(), standIn);
    }
    text = std::regex_replace(text, std::regex(R"((^|\n)Waiting for the answer to page [^\n]*\n)"), "$1");
    text = std::regex_replace(text, std::regex(R"(\b\d+:\d\d\b)"), "M:SS");
    return std::regex_replace(text, std::regex(R"(\b\d+(\.\d)? (KiB|B)/s\b)"), "R/s");
}

// quillon-flash in the background, its stdout and stderr going to files of the folder.
class Background {
public:
    Background(const TempFolder& folder, const std::vector<std::string>& arguments)
        : out_(folder.Path("flash.out")), err_(folder.Path("flash.err"))
    {
        const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = StartProcess(kFlash, arguments, out, err);
        close(out);
        close(err);
    }
    ~Background()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            WaitForChild(pid_, 5000);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }
    void Signal(int signal) const { kill(pid_, signal); }
    // The exit status; nothing when it still runs after limitMs.
    std::optional<int> Wait(int limitMs = kPatienceMs)
    {
        if (!status_) status_ = WaitForChild(pid_, limitMs);
        return status_;
    }

private:
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace quillon::test
