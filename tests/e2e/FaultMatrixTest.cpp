// Every device and port fault, end to end: quillon-flash against quillon-devsim on
// pseudo-terminals. Each case checks the exit status, what the user reads, that the run
// ended by its own time-outs (read from its trace, so that a busy machine does not count),
// that no core spun while it waited, and, where it succeeded, that the device stored
// exactly the file's pages.
//
// With QUILLON_FAULT_MATRIX=FILE set, each case adds a row (case, what the user sees, the
// status line, exit status, time) to FILE: scripts/fault-matrix writes docs/faults.md so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/Probing.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

// 20 pages, the last one partly filled.
constexpr int kImageBytes = 19 * 256 + 100;
constexpr int kPages = 20;
constexpr double kDefaultPageTimeoutMs = 10000;  // the page time-out without --timeout

// A line of --trace: milliseconds since the start, the port, ">" sent, "<" received or
// "#" a note (opened, closed), and the rest.
struct TraceLine {
    double ms = 0;
    std::string port;
    std::string kind;
    std::string rest;
};

std::vector<TraceLine> ReadTrace(const std::string& path)
{
    std::vector<TraceLine> trace;
    for (const std::string& text : Lines(ReadFile(path))) {
        std::istringstream words(text);
        TraceLine line;
        words >> line.ms >> line.port >> line.kind;
        std::getline(words, line.rest);
        if (words || words.eof()) trace.push_back(line);
    }
    return trace;
}

// What the user reads about the outcome: the reason on stderr for a failure, the outcome
// line (DONE, and pages NOT programmed) for a success.
std::string WhatTheUserSees(const ProcessResult& run)
{
    const auto reasons = Lines(run.Err);
    if (!reasons.empty()) return reasons.front();
    std::string outcome;
    for (const std::string& line : Lines(run.Out))
        if (line.starts_with("DONE") || line.starts_with("ERROR")) outcome = line;
    return outcome;
}

// What to do about it: the lines of advice after the reason.
std::string WhatToDo(const ProcessResult& run)
{
    const auto lines = Lines(run.Err);
    std::string advice;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string line = lines[i].substr(lines[i].find(": ") + 2);
        advice += (advice.empty() ? "" : " / ") + line;
    }
    return advice;
}

// The window's last status text, which --verbose prints after "window: ": what the
// window's status line shows at the end.
std::string StatusLine(const ProcessResult& run)
{
    std::string status;
    for (const std::string& line : Lines(run.Out))
        if (line.starts_with("window: ") && !line.starts_with("window: Boot SW:")) status = line.substr(8);
    return status;
}

// A row of the fault matrix, when one is being written.
void NoteRow(const std::string& name, const ProcessResult& run)
{
    const char* file = std::getenv("QUILLON_FAULT_MATRIX");
    if (!file) return;
    std::ofstream out(file, std::ios::app);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(run.ElapsedMs) / 1000.0);
    out << "| " << name << " | " << WhatTheUserSees(run) << " | " << WhatToDo(run) << " | " << StatusLine(run) << " | "
        << run.ExitStatus.value_or(-1) << " | " << seconds << " |\n";
}

struct FaultCase {
    const char* name;
    std::vector<std::vector<std::string>> devices;  // devsim arguments per port, the device last
    std::vector<std::string> flashArguments;        // before the ports and the file
    int status;
    std::string says;        // in stdout or stderr
    std::string statusLine;  // the window's last status text
    int giveUpMs;            // the time-out after the device's last word that ends the run; 0: none
    bool storesImage;        // the device's stored image equals the file's pages
    int bytes = kImageBytes;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<std::string> kSilent = {"--silent"};
// Not a device: a port name that leads nowhere, so it cannot be opened.
const std::vector<std::string> kMissingPort = {"no device"};

std::vector<FaultCase> Cases()
{
    const std::string last = std::to_string(kPages);
    std::vector<FaultCase> cases = {
        {"good device", {{}}, {}, 0, "DONE", "Program Complete", 0, true},
        {"silent device",
         {kSilent},
         {},
         5,
         "is the device powered, and in its boot mode?",
         "No Response from COMPORT",
         0,
         false},
        {"error reply at a middle page",
         {{"--error-at", "7"}},
         {"--timeout", kShortPageTimeout},
         6,
         "did not take page 7 of 20 (address 0x0600) " + kWithinShortPageTimeout +
             ": it answered \":\", an error reply",
         "Page 7 of 20 refused by the device",
         kShortPageTimeoutS * 1000,
         false},
        {"error reply at the last page",
         {{"--error-at", last}},
         {"--timeout", kShortPageTimeout},
         6,
         "did not take page " + last + " of 20 (address 0x1300)",
         "Page " + last + " of 20 refused by the device",
         kShortPageTimeoutS * 1000,
         false},
        {"unrecognised reply (the page goes again)",
         {{"--garbage-at", "7"}},
         {},
         0,
         "DONE",
         "Program Complete",
         0,
         true},
        {"mute after some pages",
         {{"--mute-after", "7"}},
         {"--timeout", kShortPageTimeout},
         6,
         "stopped answering at page 8 of 20 (address 0x0700): nothing came " + kWithinShortPageTimeout,
         "No answer to page 8 of 20",
         kShortPageTimeoutS * 1000,
         false},
        {"mute for the last page only",
         {{"--mute-after", std::to_string(kPages - 1)}},
         {"--timeout", kShortPageTimeout},
         6,
         "stopped answering at page " + last + " of 20",
         "No answer to page " + last + " of 20",
         kShortPageTimeoutS * 1000,
         false},
        {"hang-up mid-transfer", {{"--hangup-after", "7"}}, {}, 7, "failed at page ", "Port failed at page ", 0, false},
        {"a stray line of noise before a reply", {{"--stray-at", "7"}}, {}, 0, "DONE", "Program Complete", 0, true},
        // The device took every page and the finish command, and stores them, but said it
        // did not program them: the upgrade has failed.
        {"every page answered NOT programmed",
         {{"--reply", "N"}},
         {},
         6,
         "ERROR, 20 pages NOT programmed",
         "20 of 20 pages NOT programmed",
         0,
         true},
        {"a reset mid-transfer (the identity, then silence)",
         {{"--reset-at", "7"}},
         {},
         6,
         "answered page 7 with its identity, as a device that has reset does, and stopped answering at page 8 of 20",
         "No answer to page 8 of 20",
         0,
         false},
        {"a \"?\" then silence",
         {{"--garbage-at", "7", "--mute-after", "7"}},
         {"--timeout", kShortPageTimeout},
         6,
         "did not take page 7 of 20 (address 0x0600) " + kWithinShortPageTimeout +
             ": it answered \"?\", a reply it does not take",
         "Unknown reply to page 7 of 20",
         kShortPageTimeoutS * 1000,
         false},
        // Twelve characters of noise, read a byte at a time, then the answer: dropped up to
        // its carriage return however it is cut, and the answer after it heard.
        {"a line of noise longer than a reply",
         {{"--stray-at", "7", "--stray", "0123456789AB", "--split"}},
         {},
         0,
         "DONE",
         "Program Complete",
         0,
         true},
        {"a line that echoes, the device behind it", {{"--echo"}}, {}, 0, "DONE", "Program Complete", 0, true},
        {"a port that cannot be opened in the middle of the list",
         {kSilent, kMissingPort, {}},
         {},
         0,
         "DONE",
         "Program Complete",
         0,
         true},
        {"an echoing port before the device", {{"--silent", "--echo"}, {}}, {}, 0, "DONE", "Program Complete", 0, true},
        {"replies in pieces of one byte", {{"--split"}}, {}, 0, "DONE", "Program Complete", 0, true},
        {"replies ended by CR LF, the LF late",
         {{"--crlf", "--lf-delay", "20"}},
         {},
         0,
         "DONE",
         "Program Complete",
         0,
         true},
        // Three pages only: the time-out is per page, and three show it as well as twenty.
        {"a slow device (a second per page)",
         {{"--delay-ms", "1000"}},
         {},
         0,
         "DONE",
         "Program Complete",
         0,
         true,
         2 * 256 + 100},
    };
    // Twelve ports, the device on the last: eleven silent ones cost 2 s each.
    FaultCase twelve{"twelve ports, the device on the last", {}, {}, 0, "DONE", "Program Complete", 0, true};
    for (int i = 0; i < 11; ++i) twelve.devices.push_back(kSilent);
    twelve.devices.push_back({});
    cases.push_back(twelve);
    return cases;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {
protected:
    TempFolder folder{"quillon-faults"};
    std::string image;

    void SetUp() override
    {
        auto made = RunProcess(kHexgen, {"--bytes", std::to_string(GetParam().bytes), "--seed", "11"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0) << made.Err;
        image = folder.Write("firmware.hex", made.Out);
    }
};

TEST_P(FaultMatrix, EndsInItsDocumentedStateWithinItsTime)
{
    const FaultCase& c = GetParam();
    std::vector<std::unique_ptr<DevsimProcess>> devices;
    // --verbose: the window's status texts come along, for the status line.
    std::vector<std::string> arguments = c.flashArguments;
    arguments.push_back("--verbose");
    for (std::size_t i = 0; i < c.devices.size(); ++i) {
        if (c.devices[i] == kMissingPort) {
            arguments.insert(arguments.end(), {"--port", folder.Path("no-such-port")});
            continue;
        }
        std::vector<std::string> options = c.devices[i];
        if (i + 1 == c.devices.size())
            options.insert(options.end(), {"--log", folder.Path("device.log"), "--image", folder.Path("stored.hex")});
        devices.push_back(std::make_unique<DevsimProcess>(kDevsim, options));
        ASSERT_FALSE(devices.back()->Path().empty());
        arguments.insert(arguments.end(), {"--port", devices.back()->Path()});
    }
    arguments.insert(arguments.end(), {"--trace", folder.Path("wire.log"), image});

    const ProcessResult run = RunProcess(kFlash, arguments, 2 * kPatienceMs);
    NoteRow(c.name, run);
    ASSERT_TRUE(run.ExitStatus.has_value()) << "still running after " << run.ElapsedMs << " ms";
    EXPECT_EQ(*run.ExitStatus, c.status) << run.Out << run.Err;
    EXPECT_NE((run.Out + run.Err).find(c.says), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(StatusLine(run).substr(0, c.statusLine.size()), c.statusLine) << run.Out;

    // The run's times, from its own trace. It ends by its own time-outs: the time-out it was
    // given after the device's last word, at once where nothing is awaited, never the
    // default page time-out it was not asked for. Each port that never answers costs its
    // probe window and no second one.
    const std::vector<TraceLine> trace = ReadTrace(folder.Path("wire.log"));
    ASSERT_GE(trace.size(), 2u) << ReadFile(folder.Path("wire.log"));
    // The end: the port closed, or lost; the last word before it, sent or received.
    const TraceLine& end = trace.back();
    EXPECT_EQ(end.kind, "#") << ReadFile(folder.Path("wire.log"));
    auto lastWord = std::find_if(trace.rbegin(), trace.rend(), [](const TraceLine& line) { return line.kind != "#"; });
    ASSERT_NE(lastWord, trace.rend()) << ReadFile(folder.Path("wire.log"));
    // Halfway to the default: seconds of slack for a late timer, and still told apart.
    const double quietAtTheEnd = end.ms - lastWord->ms;
    EXPECT_LT(quietAtTheEnd, (c.giveUpMs + kDefaultPageTimeoutMs) / 2) << ReadFile(folder.Path("wire.log"));
    if (c.giveUpMs > 0) {
        EXPECT_GE(quietAtTheEnd, 0.9 * c.giveUpMs) << ReadFile(folder.Path("wire.log"));
    }
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].kind != ">" || trace[i].rest != " 4 \"X11Y\"") continue;
        bool answered = false;
        for (std::size_t j = i + 1; j < trace.size(); ++j) {
            if (trace[j].port != trace[i].port) continue;
            answered = answered || trace[j].kind == "<";
            if (trace[j].kind != "#" || answered) continue;
            EXPECT_LT(trace[j].ms - trace[i].ms, 2.0 * probing::kProbeWindowMs) << "the probe of " << trace[i].port;
            break;
        }
    }
    // Waiting costs next to nothing: a spinning core would show as CPU time close to the
    // time the run took.
    EXPECT_LT(run.CpuSeconds, 0.5 + 0.25 * static_cast<double>(run.ElapsedMs) / 1000.0)
        << "CPU " << run.CpuSeconds << " s in " << run.ElapsedMs << " ms";

    for (auto& device : devices) device->Stop();
    if (c.storesImage) {
        const auto expected = RunProcess(kFlash, {"--dry-run", image}, kPatienceMs);
        const auto stored = RunProcess(kFlash, {"--dry-run", folder.Path("stored.hex")}, kPatienceMs);
        ASSERT_EQ(Lines(expected.Out).size(), static_cast<std::size_t>((c.bytes + 255) / 256));
        EXPECT_EQ(stored.Out, expected.Out) << stored.Err;
    } else if (c.status != 0) {
        EXPECT_EQ(ReadFile(folder.Path("device.log")).find("X99Y"), std::string::npos) << "no finish command";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(Cases()), NameOfCase());

// Ports the tool may not or cannot use. Root opens any port, so the tool runs as an
// unprivileged user (nobody) for the first two, as a user on a production line would.
class PortFaults : public ::testing::Test {
protected:
    TempFolder folder{"quillon-port-faults"};
    std::string image;

    void SetUp() override
    {
        auto made = RunProcess(kHexgen, {"--bytes", "512"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0) << made.Err;
        image = folder.Write("firmware.hex", made.Out);
        // The unprivileged user reads the image.
        std::filesystem::permissions(folder.Path(),
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
        chmod(image.c_str(), 0644);
    }

    ProcessResult RunAsNobody(const std::string& port)
    {
        return RunProcess(
            "/usr/bin/setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", kFlash, "--verbose", "--port", port, image},
            kPatienceMs);
    }

    void Check(const std::string& name, const ProcessResult& run, const std::string& says)
    {
        NoteRow(name, run);
        ASSERT_TRUE(run.ExitStatus.has_value());
        EXPECT_EQ(*run.ExitStatus, 4) << run.Out << run.Err;
        EXPECT_NE((run.Out + run.Err).find(says), std::string::npos) << run.Out << run.Err;
    }
};

TEST_F(PortFaults, APortHeldByAnotherProgram)
{
    if (access("/usr/bin/setpriv", X_OK) != 0 || geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
    DevsimProcess device(kDevsim, {"--log", folder.Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    chmod(device.Path().c_str(), 0666);
    // Another program has the port open for its exclusive use.
    const int holder = open(device.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    Check("the port held by another program", RunAsNobody(device.Path()), "is held by another program");
    close(holder);
    device.Stop();
    EXPECT_EQ(ReadFile(folder.Path("device.log")), "") << "nothing reached the device";
}

TEST_F(PortFaults, APortWithoutPermission)
{
    if (access("/usr/bin/setpriv", X_OK) != 0 || geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
    DevsimProcess device(kDevsim, {});
    ASSERT_FALSE(device.Path().empty());
    chmod(device.Path().c_str(), 0600);
    Check("a port without permission", RunAsNobody(device.Path()),
          "user nobody has no permission to read and write " + device.Path() + ": only its owner, user root, has");
}

TEST_F(PortFaults, APathThatIsNotATerminal)
{
    const std::string notATerminal = folder.Write("not-a-terminal", "");
    Check("a path that is not a terminal",
          RunProcess(kFlash, {"--verbose", "--port", notATerminal, image}, kPatienceMs), "is not a serial port");
    // /dev/null is a device that dozens of programs hold open: no terminal, and none of them named.
    const std::string nullLink = LinkToDevNull(folder);
    const ProcessResult null = RunProcess(kFlash, {"--verbose", "--port", nullLink, image}, kPatienceMs);
    Check("/dev/null, through a link", null, nullLink + " is not a serial port");
    EXPECT_EQ(null.Err.find("held"), std::string::npos) << null.Err;
}

}  // namespace
}  // namespace quillon::test
