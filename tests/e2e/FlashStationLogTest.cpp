// A station that keeps its records (--log), tries a failing device again (--attempts) and
// takes one product only (--expect-boot), as the real programs do it: quillon-flash on the
// pseudo-terminals of quillon-devsim.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr int kLimitMs = 60000;

QJsonObject ObjectOf(const std::string& line)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class FlashStationLog : public ::testing::Test {
protected:
    TempFolder folder{"quillon-flash-station-log"};
    std::string image;
    std::string link;  // where each device's terminal appears, as a stable by-id name would
    std::string log;

    void SetUp() override
    {
        const auto made = RunProcess(kHexgen, {"--bytes", "8192", "--seed", "7"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
        link = folder.Path("device");
        log = folder.Path("line.jsonl");
    }

    std::vector<std::string> Logged() const { return Lines(ReadFile(log)); }
};

// Two boards one after the other: a record each in the log, the --json record itself, on
// the disk as the board ends; the station's summary counts both.
TEST_F(FlashStationLog, TwoBoardsLeaveARecordEachInTheLog)
{
    Background flash(folder, {"--repeat", "--json", "--verbose", "--log", log, "--port", link, image});
    for (int board = 1; board <= 2; ++board) {
        DevsimProcess device(kDevsim, {"--link", link, "--exit-after-finish"});
        ASSERT_FALSE(device.Path().empty());
        ASSERT_EQ(device.WaitForExit(kLimitMs), 0)
            << "board " << board << " on " << device.Path() << ": " << flash.Out() << flash.Err();
        ASSERT_TRUE(WaitFor([&] { return Logged().size() == static_cast<std::size_t>(board); })) << ReadFile(log);
    }
    flash.Signal(SIGTERM);
    EXPECT_EQ(flash.Wait(), 0) << flash.Err();
    EXPECT_TRUE(flash.Err().ends_with("quillon-flash: 2 devices upgraded, 0 failed, 0 interrupted\n")) << flash.Err();

    const std::vector<std::string> logged = Logged();
    EXPECT_EQ(logged, Lines(flash.Out())) << "the log holds what --json prints";
    ASSERT_EQ(logged.size(), 2u);
    for (const std::string& line : logged) {
        const QJsonObject record = ObjectOf(line);
        EXPECT_EQ(record["outcome"].toString(), "done") << line;
        EXPECT_EQ(record["port"].toString().toStdString(), link) << line;
        EXPECT_TRUE(record["port_by_id"].isNull()) << line;
        EXPECT_TRUE(record["usb_serial"].isNull()) << "a pseudo-terminal is no USB adapter: " << line;
        EXPECT_EQ(record["attempt"].toInt(), 1) << line;
        EXPECT_TRUE(record["final"].toBool()) << line;
        EXPECT_EQ(record["pages_sent"].toInt(), 32) << line;
    }
}

// The order of the system calls: each record is written and flushed to the disk (fsync)
// before anything more goes to a port, the next board's probe among it.
TEST_F(FlashStationLog, EachRecordIsOnTheDiskBeforeTheNextBoardIsProbed)
{
    if (RunProcess("/usr/bin/strace", {"-o", "/dev/null", "true"}, kPatienceMs).ExitStatus != 0)
        GTEST_SKIP() << "strace cannot trace here";
    const std::string calls = folder.Path("calls.txt");
    // Traced, the program runs slower: its pages are given longer.
    // The sanitizers' leak check cannot run under ptrace: a traced program of the sanitizer
    // build ends without it (elsewhere the option means nothing).
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") +
                                    (sanitizer && *sanitizer ? ":" : "") + "detect_leaks=0";
    std::vector<std::string> arguments = {"-f",       "-s",        "16", "-e",    "trace=openat,write,fsync,fdatasync",
                                          "-E",       noLeakCheck, "-o", calls,   kFlash,
                                          "--repeat", "--timeout", "30", "--log", log,
                                          "--port",   link,        image};
    const int out = open(folder.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t strace = StartProcess("/usr/bin/strace", arguments, out, out);
    close(out);
    ASSERT_GT(strace, 0);
    // A failed case leaves no program behind: the traced program (the first pid in the
    // trace), then strace.
    struct Ender {
        pid_t strace;
        std::string calls;
        bool ended = false;
        ~Ender()
        {
            if (ended) return;
            const std::vector<std::string> traced = Lines(ReadFile(calls));
            if (!traced.empty() && std::atoi(traced.front().c_str()) > 0)
                kill(std::atoi(traced.front().c_str()), SIGKILL);
            kill(strace, SIGKILL);
            WaitForChild(strace, kPatienceMs);
        }
    } ender{strace, calls};
    for (int board = 1; board <= 2; ++board) {
        DevsimProcess device(kDevsim, {"--link", link, "--exit-after-finish"});
        ASSERT_FALSE(device.Path().empty());
        ASSERT_EQ(device.WaitForExit(kLimitMs), 0)
            << "board " << board << ": " << ReadFile(folder.Path("out")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return Logged().size() == static_cast<std::size_t>(board); }))
            << "board " << board << ": " << ReadFile(folder.Path("out")) << ReadFile(log);
    }
    // The program itself is stopped, as a user stops it: strace ends with it.
    const std::vector<std::string> traced = Lines(ReadFile(calls));
    ASSERT_FALSE(traced.empty());
    const pid_t flash = std::atoi(traced.front().c_str());
    ASSERT_GT(flash, 0) << traced.front();
    kill(flash, SIGTERM);
    EXPECT_EQ(WaitForChild(strace, kLimitMs), 0) << ReadFile(folder.Path("out"));
    ender.ended = true;

    // "PID openat(AT_FDCWD, ".../line.jsonl", O_WRONLY|O_CREAT|O_APPEND|...) = 5"
    std::string logFd;
    for (const std::string& line : Lines(ReadFile(calls)))
        if (line.find("openat(") != std::string::npos && line.find(log + "\", O_WRONLY") != std::string::npos)
            logFd = line.substr(line.rfind("= ") + 2);
    ASSERT_FALSE(logFd.empty()) << ReadFile(calls);
    std::vector<std::string> order;  // "record", "flushed", "probe", in the order made
    for (const std::string& line : Lines(ReadFile(calls))) {
        if (line.find(" write(" + logFd + ", \"{") != std::string::npos) order.push_back("record");
        if (line.find(" fsync(" + logFd + ")") != std::string::npos ||
            line.find(" fdatasync(" + logFd + ")") != std::string::npos)
            order.push_back("flushed");
        if (line.find(" write(") != std::string::npos && line.find(", \"X11Y\", 4)") != std::string::npos)
            order.push_back("probe");
    }
    ASSERT_EQ(Count(order, "record"), 2u) << ReadFile(calls);
    for (std::size_t at = 0; at < order.size(); ++at) {
        if (order[at] != "record") continue;
        ASSERT_LT(at + 1, order.size()) << "the last record was never flushed";
        EXPECT_EQ(order[at + 1], "flushed") << "record " << at << " of " << ReadFile(calls);
    }
    // The second board was probed after the first one's record was on the disk.
    const auto firstFlush = std::find(order.begin(), order.end(), "flushed");
    EXPECT_NE(std::find(firstFlush, order.end(), "probe"), order.end());
}

// After a power cut the log ends in a torn line: the station started again says so, cuts
// it off, carries on from the records before it and counts them in its summary.
TEST_F(FlashStationLog, ATornLogIsCarriedOn)
{
    const std::string earlier = R"({"outcome":"done","exit_status":0,"port":"/dev/ttyUSB0","attempt":1,"final":true})";
    const std::string torn = R"({"tool_version":"0.1","started":"2024-05-17T09:4)";
    folder.Write("line.jsonl", earlier + "\n" + torn);
    Background flash(folder, {"--repeat", "--log", log, "--port", link, image});
    {
        DevsimProcess device(kDevsim, {"--link", link, "--exit-after-finish"});
        ASSERT_FALSE(device.Path().empty());
        ASSERT_EQ(device.WaitForExit(kLimitMs), 0);
        ASSERT_TRUE(WaitFor([&] { return Logged().size() == 2; })) << ReadFile(log);
    }
    flash.Signal(SIGTERM);
    EXPECT_EQ(flash.Wait(), 0) << flash.Err();
    EXPECT_EQ(flash.Err(), "quillon-flash: " + log +
                               " ended in a line cut short, as a power cut or a crash during a write leaves it; cut "
                               "off: \"" +
                               torn + "\"\nquillon-flash: carrying on from " + log +
                               ": 1 device upgraded, 0 failed, 0 interrupted before this start\n");
    EXPECT_TRUE(flash.Out().ends_with("2 devices upgraded, 0 failed, 0 interrupted (1 of them recorded in " + log +
                                      " before this start)\n"))
        << flash.Out();
    const std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 2u) << ReadFile(log);
    EXPECT_EQ(logged[0], earlier);
    EXPECT_EQ(ObjectOf(logged[1])["outcome"].toString(), "done") << logged[1];
    EXPECT_TRUE(ReadFile(log).ends_with("}\n"));
}

// /dev/full takes the log's opening and refuses its every write, as a full disk does: the
// station says so, takes no more boards, and ends by itself with status 9, the board's
// result printed all the same.
TEST_F(FlashStationLog, ALogOnAFullDiskStopsTheStation)
{
    DevsimProcess device(kDevsim, {"--link", link, "--log", folder.Path("device.log")});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--repeat", "--log", "/dev/full", "--port", link, image}, kLimitMs);
    EXPECT_EQ(run.ExitStatus, 9) << run.Out << run.Err;
    EXPECT_TRUE(run.Out.ends_with("\nDONE\n1 device upgraded, 0 failed, 0 interrupted\n")) << run.Out;
    EXPECT_EQ(run.Err,
              "quillon-flash: cannot write to the log \"/dev/full\": No space left on device\n"
              "quillon-flash: no more devices are taken, and the result above is not in the log: make room on the "
              "log's disk or name another file with --log, then start again\n");
    // Upgraded once, and not watched: the station stopped there.
    EXPECT_EQ(Count(Lines(ReadFile(folder.Path("device.log"))), "X11Y"), 1u) << ReadFile(folder.Path("device.log"));
}

// A log that cannot be opened, or a file that is no log (the HEX file named in its place):
// refused before any port is touched, with status 9, and left as it was.
TEST_F(FlashStationLog, ALogThatCannotBeKeptIsRefusedBeforeAnyPortIsTouched)
{
    const std::string hexText = ReadFile(image);
    const struct {
        std::string log;
        std::string says;
    } cases[] = {
        {folder.Path("no-such-folder/line.jsonl"),
         "cannot open the log \"" + folder.Path("no-such-folder/line.jsonl") + "\": No such file or directory"},
        {image, "\"" + image + "\" is no station's log: none of its lines is a JSON record"},
    };
    for (const auto& c : cases) {
        const std::string deviceLog = folder.Path("device.log");
        DevsimProcess device(kDevsim, {"--log", deviceLog});
        ASSERT_FALSE(device.Path().empty());
        const auto run = RunProcess(kFlash, {"--repeat", "--log", c.log, "--port", device.Path(), image}, kLimitMs);
        EXPECT_EQ(run.ExitStatus, 9) << run.Out << run.Err;
        EXPECT_EQ(run.Out, "ERROR\n");
        EXPECT_EQ(run.Err, "quillon-flash: " + c.says +
                               "\nquillon-flash: name a file with --log that this user may write, in a folder that "
                               "exists: a new one, or the log this station wrote before\n");
        ASSERT_EQ(device.Stop(), 0);
        EXPECT_EQ(ReadFile(deviceLog), "") << "nothing reached the device";
    }
    EXPECT_EQ(ReadFile(image), hexText);
}

// A log on another file system than the one the station runs in (a tmpfs, where a file
// is flushed to no disk): kept all the same.
TEST_F(FlashStationLog, ALogOnAnotherFileSystemIsKept)
{
    char shared[] = "/dev/shm/quillon-station-log-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm") || !mkdtemp(shared)) GTEST_SKIP() << "no /dev/shm here";
    const std::string path = std::string(shared) + "/line.jsonl";
    struct stat there {
    }, here{};
    ASSERT_EQ(stat(shared, &there), 0);
    ASSERT_EQ(stat(folder.Path().c_str(), &here), 0);
    DevsimProcess device(kDevsim, {"--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--quiet", "--log", path, "--port", device.Path(), image}, kLimitMs);
    const std::vector<std::string> logged = Lines(ReadFile(path));
    std::filesystem::remove_all(shared);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Out, "DONE\n");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(ObjectOf(logged[0])["outcome"].toString(), "done") << logged[0];
    if (there.st_dev == here.st_dev) std::cout << "note: /dev/shm and the test's folder are one file system here\n";
}

// A board that stops answering in its first upgrade and not in its second: upgraded
// again from the probe, each attempt in the output and in the log.
TEST_F(FlashStationLog, AttemptsUpgradeAgainABoardThatStoppedAnswering)
{
    const std::string deviceLog = folder.Path("device.log");
    DevsimProcess device(kDevsim,
                         {"--mute-after", "4", "--faulty-upgrades", "1", "--log", deviceLog, "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(
        kFlash, {"--attempts", "3", "--timeout", kShortPageTimeout, "--log", log, "--port", device.Path(), image},
        kLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const std::vector<std::string> out = Lines(run.Out);
    EXPECT_EQ(Count(out, "Trying again from the probe: attempt 2 of 3"), 1u) << run.Out;
    EXPECT_EQ(Count(out, "Found the device on " + device.Path() + ", boot software 1.07"), 2u) << run.Out;
    EXPECT_TRUE(run.Out.ends_with("\nDONE\n")) << run.Out;
    EXPECT_EQ(run.Err, "quillon-flash: the device on " + device.Path() +
                           " stopped answering at page 5 of 32 (address 0x0400): nothing came " +
                           kWithinShortPageTimeout + "\n");
    // Probed, prepared and sent five pages; probed and prepared again, then the whole image.
    ASSERT_EQ(device.WaitForExit(kLimitMs), 0);
    const std::vector<std::string> received = Lines(ReadFile(deviceLog));
    EXPECT_EQ(Count(received, "X11Y"), 2u);
    EXPECT_EQ(Count(received, "X44Y"), 2u);
    EXPECT_EQ(received.size(), 2u + 5u + 2u + 32u + 1u) << ReadFile(deviceLog);

    const std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 2u) << ReadFile(log);
    EXPECT_EQ(ObjectOf(logged[0])["outcome"].toString(), "device-stopped-answering");
    EXPECT_EQ(ObjectOf(logged[0])["attempt"].toInt(), 1);
    EXPECT_FALSE(ObjectOf(logged[0])["final"].toBool(true));
    EXPECT_EQ(ObjectOf(logged[1])["outcome"].toString(), "done");
    EXPECT_EQ(ObjectOf(logged[1])["attempt"].toInt(), 2);
    EXPECT_TRUE(ObjectOf(logged[1])["final"].toBool(false));
}

// --expect-boot: the product the station is set up for is upgraded; another gets the probe
// and nothing after it, and has its own status and outcome.
TEST_F(FlashStationLog, ExpectBootUpgradesTheProductItNamesAndRefusesAnother)
{
    const struct {
        const char* identity;
        int status;
        const char* outcome;
        std::size_t received;  // messages the device got
    } cases[] = {
        {"<QBL1.07R", 0, "done", 1u + 1u + 32u + 1u},
        {"<QBL2.00R", 8, "wrong-boot-software", 1u},
    };
    for (const auto& c : cases) {
        TempFolder own("quillon-expect-boot");
        const std::string deviceLog = own.Path("device.log");
        DevsimProcess device(kDevsim, {"--identity", c.identity, "--log", deviceLog});
        ASSERT_FALSE(device.Path().empty());
        const auto run =
            RunProcess(kFlash, {"--json", "--expect-boot", "1.07", "--port", device.Path(), image}, kLimitMs);
        EXPECT_EQ(run.ExitStatus, c.status) << c.identity << run.Out << run.Err;
        const QJsonObject record = ObjectOf(run.Out);
        EXPECT_EQ(record["outcome"].toString(), c.outcome) << run.Out;
        EXPECT_EQ(record["exit_status"].toInt(-1), c.status) << run.Out;
        ASSERT_EQ(device.Stop(), 0);
        const std::vector<std::string> received = Lines(ReadFile(deviceLog));
        EXPECT_EQ(received.size(), c.received) << c.identity << ": " << ReadFile(deviceLog);
        EXPECT_EQ(received.front(), "X11Y");
        if (c.status == 0) continue;
        EXPECT_EQ(record["message"].toString().toStdString(),
                  "the device on " + device.Path() +
                      " has boot software 2.00, not 1.07 as --expect-boot asks: nothing but the probe was sent to it");
        EXPECT_EQ(record["pages_sent"].toInt(-1), 0);
    }
}

}  // namespace
}  // namespace quillon::test
