// quillon-flash.exe under Wine against the simulated device, from the Linux side: the
// device's pseudo-terminal mapped to a COM port of the Windows build's Wine prefix. The
// Windows program upgrades exactly, ends with the same statuses, and says what the Linux
// program says word for word, but for the port's name and the run's own figures.
//
// Built with the Linux build; run from the Windows build's tests (see WineE2e.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/DevsimProcess.h"
#include "tests/support/PlainHttp.h"
#include "tests/wine/WineE2e.h"

namespace quillon::test {
namespace {

class WindowsFlash : public WineE2e {
protected:
    void SetUp() override
    {
        WineE2e::SetUp();
        flash = windowsBin + "/quillon-flash.exe";
    }

    // The Linux program's run of the same command against a device of its own, with the
    // Windows program's port name in place of the terminal's, and the clock's figures left
    // out of both: what the two must say alike.
    static std::string Comparable(std::string text, const std::string& port, const std::string& windowsPort)
    {
        for (std::size_t at = 0; (at = text.find(port, at)) != std::string::npos; at += windowsPort.size())
            text.replace(at, port.size(), windowsPort);
        text = std::regex_replace(text, std::regex("\r"), "");
        // A busy machine may make an answer late on one side and not the other.
        text = std::regex_replace(text, std::regex("(^|\n)Waiting for the answer to page [^\n]*\n"), "$1");
        return std::regex_replace(text, std::regex("in [0-9]+:[0-9]+ at [0-9.]+ KiB/s"), "in M:SS at R KiB/s");
    }

    // The command run by both programs, each against a device started with `device`.
    struct BothRuns {
        ProcessResult linux;
        ProcessResult windows;
        std::string windowsPort;
        std::string linuxPort;
    };
    BothRuns RunBoth(const std::vector<std::string>& device, const std::vector<std::string>& before)
    {
        BothRuns runs;
        DevsimProcess linuxDevice(kLinuxBin + "/quillon-devsim", device);
        DevsimProcess windowsDevice(kLinuxBin + "/quillon-devsim", device);
        EXPECT_FALSE(linuxDevice.Path().empty() || windowsDevice.Path().empty());
        const WindowsComPort port(wine, windowsDevice.Path());
        EXPECT_FALSE(port.Name().empty()) << port.Error();
        runs.linuxPort = linuxDevice.Path();
        runs.windowsPort = port.Name();
        std::vector<std::string> arguments = before;
        arguments.insert(arguments.end(), {"--port", linuxDevice.Path(), image});
        runs.linux = RunProcess(kLinuxBin + "/quillon-flash", arguments, kWineRunLimitMs);
        arguments = before;
        arguments.insert(arguments.end(), {"--port", port.Name(), WindowsPath(image)});
        runs.windows = RunWindowsProgram(wine, flash, arguments, kWineRunLimitMs);
        return runs;
    }

    std::string flash;
};

TEST_F(WindowsFlash, AWholeUpgradeStoresExactlyTheFilesPages)
{
    DevsimProcess device(kLinuxBin + "/quillon-devsim",
                         {"--baud", "115200", "--exit-after-finish", "--log", folder.Path("device.log"), "--image",
                          folder.Path("stored.hex")});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();

    const auto run = RunWindowsProgram(wine, flash, {"--port", port.Name(), WindowsPath(image)}, kWineRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(Lines(run.Out).back(), "DONE");
    EXPECT_EQ(device.WaitForExit(), 0) << "the device got the finish command";
    const std::vector<std::string> pages = PagesOf(image);
    EXPECT_EQ(PagesOf(folder.Path("stored.hex")), pages);
    std::vector<std::string> expected{"X11Y", "X44Y"};
    expected.insert(expected.end(), pages.begin(), pages.end());
    expected.push_back("X99Y");
    EXPECT_EQ(Lines(ReadFile(folder.Path("device.log"))), expected);
}

// Word for word: the steps of a success on a pipe; the reason and the advice for a device
// that does not answer (status 5) and for one that goes away during the transfer (7).
TEST_F(WindowsFlash, SaysWhatTheLinuxProgramSaysWithTheSameStatus)
{
    const struct {
        const char* what;
        std::vector<std::string> device;
        int status;
    } cases[] = {
        {"a success", {}, 0},
        {"a silent device", {"--silent"}, 5},
        {"a hang-up", {"--hangup-after", "3"}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BothRuns runs = RunBoth(c.device, {});
        ASSERT_EQ(runs.linux.ExitStatus, c.status) << runs.linux.Out << runs.linux.Err;
        EXPECT_EQ(runs.windows.ExitStatus, c.status) << runs.windows.Out << runs.windows.Err;
        EXPECT_EQ(Comparable(runs.windows.Out, runs.linuxPort, runs.windowsPort),
                  Comparable(runs.linux.Out, runs.linuxPort, runs.windowsPort));
        if (c.status == 7) {
            // The system's own reason differs (Windows' text for the broken line); the
            // sentence around it does not.
            EXPECT_NE(runs.windows.Err.find("quillon-flash: reading from " + runs.windowsPort + " failed at page "),
                      std::string::npos)
                << runs.windows.Err;
        } else {
            EXPECT_EQ(Comparable(runs.windows.Err, runs.linuxPort, runs.windowsPort),
                      Comparable(runs.linux.Err, runs.linuxPort, runs.windowsPort));
        }
    }
}

// Its record names the file by its whole name, whatever characters it holds (the name
// reaches Windows in UTF-16, not through the ANSI code page).
TEST_F(WindowsFlash, TheJsonRecordHoldsTheSameFieldsAndTheFilesHash)
{
    image = folder.Write("Grüße, 東京.hex", ReadFile(image));
    const BothRuns runs = RunBoth({}, {"--json"});
    ASSERT_EQ(runs.windows.ExitStatus, 0) << runs.windows.Out << runs.windows.Err;
    ASSERT_EQ(runs.linux.ExitStatus, 0) << runs.linux.Err;
    const auto windows = nlohmann::json::parse(Lines(runs.windows.Out).at(0));
    const auto linux = nlohmann::json::parse(Lines(runs.linux.Out).at(0));
    for (const auto& [key, value] : linux.items()) {
        ASSERT_TRUE(windows.contains(key)) << key;
        if (key == "started" || key == "ended" || key == "seconds" || key == "port" || key == "file" ||
            key == "message")
            continue;
        EXPECT_EQ(windows[key], value) << key;
    }
    EXPECT_EQ(windows.size(), linux.size());
    EXPECT_EQ(windows["port"], runs.windowsPort);
    EXPECT_EQ(windows["file"], WindowsPath(image));
    const auto hash = RunProcess("/usr/bin/sha256sum", {image}, kWineRunLimitMs);
    EXPECT_EQ(windows["sha256"], hash.Out.substr(0, 64));
}

// A port that does not exist, alone or in a list with one whose device is silent: status
// 4, and the port named as one that does not exist, in Windows' terms.
TEST_F(WindowsFlash, APortThatDoesNotExistIsNamedAloneOrInAList)
{
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--silent"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    const std::string missing = "COM251";  // no prefix of the tests maps it
    const std::string advice = "quillon-flash: " + missing +
                               " does not exist: is the device's adapter plugged in, and its driver installed? "
                               "Device Manager lists the serial ports under \"Ports (COM & LPT)\"; \"quillon-flash "
                               "--list-ports\" lists them too";
    const struct {
        std::vector<std::string> ports;
        std::string reason;
    } cases[] = {
        {{missing}, "quillon-flash: cannot open " + missing + ": "},
        {{missing, port.Name()},
         "quillon-flash: " + missing + " does not exist; no device answered the probe on " + port.Name()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports.size());
        std::vector<std::string> arguments{"--identify"};
        for (const std::string& name : c.ports) arguments.insert(arguments.end(), {"--port", name});
        const auto run = RunWindowsProgram(wine, flash, arguments, kWineRunLimitMs);
        EXPECT_EQ(run.ExitStatus, 4) << run.Out << run.Err;
        const std::vector<std::string> lines = Lines(run.Err);
        ASSERT_GE(lines.size(), 2u) << run.Err;
        EXPECT_EQ(lines[0].rfind(c.reason, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], advice);
    }
}

// The help speaks of Windows where the systems differ: what stops the program, what its
// list of ports tells, the record's stable name that only Linux has; the Linux help keeps
// its words.
TEST_F(WindowsFlash, TheHelpSaysWhatWindowsDoes)
{
    const auto windows = RunWindowsProgram(wine, flash, {"--help"}, kWineRunLimitMs);
    ASSERT_EQ(windows.ExitStatus, 0) << windows.Err;
    const auto linux = RunProcess(kLinuxBin + "/quillon-flash", {"--help"}, kWineRunLimitMs);
    ASSERT_EQ(linux.ExitStatus, 0) << linux.Err;
    const std::string windowsHelp = std::regex_replace(windows.Out, std::regex("\r"), "");
    const std::string listPorts = "  quillon-flash --list-ports                        ";
    const struct {
        const std::string& help;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } cases[] = {
        {windowsHelp,
         {"  130  interrupted (Ctrl-C, Ctrl-Break or the console window closing); with\n"
          "       --repeat, an upgrade was cut short and none failed\n",
          "\n" + listPorts + "the COM ports, and USB adapters' ids where Windows knows them\n",
          "port_by_id (Linux's\n                       /dev/serial/by-id name, always null on Windows)"},
         {"SIGINT", "SIGTERM", "names and ids", "access\n"}},
        {linux.Out,
         {"  130  interrupted (SIGINT, SIGTERM); with --repeat, an upgrade was cut short and none failed\n",
          "\n" + listPorts + "the ports, their names and ids, and access\n",
          "exit_status, port, port_by_id, usb_serial"},
         {"Ctrl-C", "Windows"}},
    };
    for (const auto& c : cases) {
        for (const std::string& said : c.says) EXPECT_NE(c.help.find(said), std::string::npos) << said << c.help;
        for (const std::string& word : c.never) EXPECT_EQ(c.help.find(word), std::string::npos) << word << c.help;
    }
}

// The station's log under a name of any characters, on Windows' own file calls (a name in
// UTF-16, FlushFileBuffers): a torn last line cut off, the earlier record kept, the new one
// on a line of its own.
TEST_F(WindowsFlash, TheStationsLogIsKeptUnderAnyName)
{
    const std::string earlier = R"({"outcome":"done","exit_status":0,"port":"COM9","attempt":1,"final":true})";
    const std::string log = folder.Write("Linie ✓.jsonl", earlier + "\n{\"tool_version\":\"0.");
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    const auto run = RunWindowsProgram(
        wine, flash, {"--log", WindowsPath(log), "--port", port.Name(), WindowsPath(image)}, kWineRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("ended in a line cut short"), std::string::npos) << "out: " << run.Out << "err: " << run.Err;
    const std::vector<std::string> logged = Lines(ReadFile(log));
    ASSERT_EQ(logged.size(), 2u) << ReadFile(log);
    EXPECT_EQ(logged[0], earlier);
    const auto record = nlohmann::json::parse(logged[1]);
    EXPECT_EQ(record["outcome"], "done");
    EXPECT_EQ(record["port"], port.Name());
    EXPECT_EQ(record["attempt"], 1);
}

TEST_F(WindowsFlash, AFileOfAnyNameIsRead)
{
    const std::string named = folder.Write("Grüße, 東京 ✓.hex", ReadFile(image));
    const auto run = RunWindowsProgram(wine, flash, {"--dry-run", WindowsPath(named)}, kWineRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    std::vector<std::string> pages = Lines(run.Out);
    EXPECT_EQ(pages, PagesOf(image));
}

TEST_F(WindowsFlash, ListPortsNamesTheRegistrysPorts)
{
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    const auto run = RunWindowsProgram(wine, flash, {"--list-ports"}, kWineRunLimitMs, {port.Name()});
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), port.Name()), lines.end()) << run.Out;
}

// --serve on Windows: the station's page on loopback, fetched from the Linux side while
// the upgrade goes on, its tile running, then the record in the downloads (a station, so
// that the page is still served once the board is done).
TEST_F(WindowsFlash, ServesTheStationsPageOnLoopbackDuringAnUpgrade)
{
    DevsimProcess device(kLinuxBin + "/quillon-devsim", {"--baud", "38400", "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const WindowsComPort port(wine, device.Path());
    ASSERT_FALSE(port.Name().empty()) << port.Error();
    const std::string outPath = folder.Path("flash.out");
    const std::string errPath = folder.Path("flash.err");
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = StartWindowsProgram(
        wine, flash, {"--repeat", "--port", port.Name(), "--json", "--serve", "127.0.0.1:0", WindowsPath(image)},
        folder.Path(""), out, err);
    close(out);
    close(err);
    ASSERT_GT(pid, 0);

    std::smatch found;
    const std::regex printed(R"(the station's page: http://127\.0\.0\.1:(\d+)/\r?\n)");
    std::string printedErr;
    ASSERT_TRUE(WaitFor(
        [&] {
            printedErr = ReadFile(errPath);
            return std::regex_search(printedErr, found, printed);
        },
        kWineRunLimitMs))
        << printedErr;
    const int served = std::stoi(found[1]);
    const std::string host = "127.0.0.1:" + std::to_string(served);
    // The tile while pages go out, then at its end.
    std::string state;
    const auto tileIs = [&](const std::string& wanted) {
        state = AskHttp("127.0.0.1", served, HttpRequest("GET", "/state", host)).Body;
        return state.find("\"state\":\"" + wanted + "\"") != std::string::npos;
    };
    EXPECT_TRUE(
        WaitFor([&] { return tileIs("running") && state.find("\"pages\":32") != std::string::npos; }, kWineRunLimitMs))
        << state;
    const HttpReply page = AskHttp("127.0.0.1", served, HttpRequest("GET", "/", host));
    EXPECT_EQ(page.Status, 200);
    EXPECT_NE(page.Body.find("<title>Quillon station</title>"), std::string::npos);
    EXPECT_EQ(
        AskHttp("127.0.0.1", served, HttpRequest("GET", "/state", "evil.example:" + std::to_string(served))).Status,
        421);
    EXPECT_EQ(AskHttp("127.0.0.1", served, HttpRequest("GET", "/..\\..\\windows\\win.ini", host)).Status, 404);
    std::string records;
    EXPECT_TRUE(WaitFor(
        [&] {
            records = AskHttp("127.0.0.1", served, HttpRequest("GET", "/records.jsonl", host)).Body;
            return !records.empty();
        },
        kWineRunLimitMs))
        << state;
    EXPECT_NE(records.find("\"outcome\":\"done\""), std::string::npos) << records;
    EXPECT_TRUE(WaitFor([&] { return !ReadFile(outPath).empty(); })) << ReadFile(errPath);
    EXPECT_EQ(Lines(ReadFile(outPath)), Lines(records)) << "the page's record is the one --json printed";
    kill(pid, SIGTERM);
    EXPECT_NE(WaitForChild(pid, kWineRunLimitMs), std::nullopt);
}

}  // namespace
}  // namespace quillon::test
