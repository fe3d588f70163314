// quillon-flash against quillon-devsim behind the real ser2net, on loopback ports of the
// test's own: whole upgrades raw and over RFC 2217, a server that goes away, a refused
// connection and a listener that never answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/Ser2netProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr int kRunLimitMs = 60000;
constexpr unsigned kPages = 64;

class NetworkPort : public ::testing::Test {
protected:
    TempFolder folder{"quillon-network-test"};
    std::string image;

    void SetUp() override
    {
        auto made = RunProcess(kHexgen, {"--bytes", std::to_string(kPages * 256), "--seed", "7"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
    }

    std::string Path(const std::string& name) const { return folder.Path(name); }
};

// Waits until the file has at least `lines` lines; false after the time-out.
bool WaitForLines(const std::string& path, std::size_t lines, int timeoutMs)
{
    const long long deadline = MonotonicMs() + timeoutMs;
    while (Lines(ReadFile(path)).size() < lines) {
        if (MonotonicMs() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// After a whole upgrade through the server: the finish command is the last the server put
// on the device's line, and the device ends on it. Not always on a host so busy that the
// simulated device had not read it yet when the server, its client gone, closed the
// terminal: ser2net flushes a terminal both ways as it closes it, which on a pseudo-terminal
// throws away what the other side has not read. A board reads its line on its own, so
// the device is stopped here, the server first, and its log is taken without the command.
void ExpectTheFinishCommandOnTheLine(Ser2netProcess& server, std::size_t served, DevsimProcess& device)
{
    server.Stop();
    const std::string written = server.WrittenToDevice(served);
    EXPECT_TRUE(written.ends_with("X99Y")) << written.substr(written.size() > 40 ? written.size() - 40 : 0);
    EXPECT_EQ(device.Stop(), 0);
}

std::vector<std::string> WithoutTheFinishCommand(std::vector<std::string> log)
{
    if (!log.empty() && log.back() == "X99Y") log.pop_back();
    return log;
}

struct WholeUpgradeCase {
    const char* name;
    bool rfc2217;
    std::string rateSeen;  // the rate the device's terminal had when the messages came
};

void PrintTo(const WholeUpgradeCase& c, std::ostream* out)
{
    *out << c.name;
}

class WholeUpgrade : public NetworkPort, public ::testing::WithParamInterface<WholeUpgradeCase> {};

// 9600 is asked for: over RFC 2217 it reaches the device's terminal; raw, the line keeps
// the server's 115200. Either way the device stores exactly the file's pages.
TEST_P(WholeUpgrade, TheDeviceStoresTheFilesPagesAndSeesTheRateThatTravelled)
{
    const WholeUpgradeCase& c = GetParam();
    DevsimProcess device(kDevsim, {"--log", Path("device.log"), "--image", Path("stored.hex"), "--rate-log",
                                   Path("rates.log"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    Ser2netProcess server(folder.Path().string(), {{device.Path(), c.rfc2217}});
    ASSERT_EQ(server.Error(), "");

    // At the window's pace, so that the run outlasts the second in which the server's
    // acknowledgement of the line settings is awaited (the fast road is done before it).
    const auto run = RunProcess(kFlash,
                                {"--json", "--verbose", "--window-timing", "--trace", Path("wire.log"), "--port",
                                 server.Name(0), image, "9600"},
                                kRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    EXPECT_EQ(record["port"].toString().toStdString(), server.Name(0));
    EXPECT_EQ(record["outcome"].toString(), "done");
    ExpectTheFinishCommandOnTheLine(server, 0, device);

    const std::vector<std::string> pages = PagesOf(image);
    ASSERT_EQ(pages.size(), kPages);
    std::vector<std::string> expected{"X11Y", "X44Y"};
    expected.insert(expected.end(), pages.begin(), pages.end());
    EXPECT_EQ(WithoutTheFinishCommand(Lines(ReadFile(Path("device.log")))), expected);
    EXPECT_EQ(PagesOf(Path("stored.hex")), pages);
    // The run's rate is the one its first message found. A message read late, after the
    // server closed the terminal and put back the settings it found there, finds those.
    const std::vector<std::string> rates = Lines(ReadFile(Path("rates.log")));
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.front(), c.rateSeen);

    // ser2net on a pseudo-terminal never acknowledges DTR and RTS: the run goes on, and says so.
    const std::string unacknowledged = "did not acknowledge DTR off, RTS off within 1 s; going on without";
    EXPECT_EQ(run.Err.find(unacknowledged) != std::string::npos, c.rfc2217) << run.Err;

    // The trace holds every message as it went, pages by their header.
    const std::string trace = ReadFile(Path("wire.log"));
    const std::string port = " " + server.Name(0) + " ";
    EXPECT_NE(trace.find(port + "> 4 \"X11Y\"\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(port + "< 10 \"<QBL1.07R\\r\"\n"), std::string::npos) << trace;
    EXPECT_NE(
        trace.find(port + "> 520 \"" + pages[1].substr(0, 8) + "\" page header, 512 characters of data left out\n"),
        std::string::npos)
        << trace;
    EXPECT_NE(trace.find(port + "> 4 \"X99Y\"\n"), std::string::npos) << trace;
}

INSTANTIATE_TEST_SUITE_P(ServedBySer2net, WholeUpgrade,
                         ::testing::Values(WholeUpgradeCase{"Raw", false, "115200"},
                                           WholeUpgradeCase{"Rfc2217", true, "9600"}),
                         NameOfCase());

// One gang over a local terminal, an RFC 2217 port and a raw port on the IPv6 loopback.
TEST_F(NetworkPort, AGangMixesLocalAndNetworkPorts)
{
    std::vector<std::unique_ptr<DevsimProcess>> devices;
    for (int i = 0; i < 3; ++i) {
        devices.push_back(std::make_unique<DevsimProcess>(
            kDevsim,
            std::vector<std::string>{"--exit-after-finish", "--log", Path("device" + std::to_string(i) + ".log")}));
        ASSERT_FALSE(devices.back()->Path().empty());
    }
    Ser2netProcess server(folder.Path().string(), {{devices[1]->Path(), true}, {devices[2]->Path(), false, "::1"}});
    ASSERT_EQ(server.Error(), "");
    const std::vector<std::string> names{devices[0]->Path(), server.Name(0), server.Name(1)};
    EXPECT_EQ(names[2].rfind("tcp://[::1]:", 0), 0u);

    const auto run =
        RunProcess(kFlash, {"--gang", "--port", names[0], "--port", names[1], "--port", names[2], image}, kRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> sortedNames = names;
    std::sort(sortedNames.begin(), sortedNames.end());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].starts_with(sortedNames[i] + ": DONE, 64 pages in ")) << run.Out;
    EXPECT_EQ(devices[0]->WaitForExit(), 0);
    const auto local = Lines(ReadFile(Path("device0.log")));
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(local.back(), "X99Y");
    for (std::size_t i = 1; i < 3; ++i) {
        ExpectTheFinishCommandOnTheLine(server, i - 1, *devices[i]);
        EXPECT_EQ(WithoutTheFinishCommand(Lines(ReadFile(Path("device" + std::to_string(i) + ".log")))).size(),
                  2u + kPages);
    }
}

// --wait searches pass after pass: the server comes up once the command has found nothing.
TEST_F(NetworkPort, WaitGoesOnUntilTheServerComesUp)
{
    DevsimProcess device(kDevsim, {"--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const std::uint16_t port = FreeLoopbackPort();
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(port);
    Background flash(folder, {"--wait", "600", "--port", name, image});
    ASSERT_TRUE(WaitFor([&] { return flash.Out().find("No device yet") != std::string::npos; }))
        << flash.Out() << flash.Err();
    Ser2netProcess server(folder.Path().string(), {{device.Path(), true, "127.0.0.1", port}});
    ASSERT_EQ(server.Error(), "");
    EXPECT_EQ(flash.Wait(kRunLimitMs), 0) << flash.Out() << flash.Err();
    const std::string out = flash.Out();
    EXPECT_NE(out.find("No device yet: searching until one answers"), std::string::npos) << out;
    EXPECT_NE(out.find("Found the device on " + name + ", boot software 1.07\n"), std::string::npos) << out;
}

// The server goes away in the middle of the transfer: the run ends at once with status 7,
// names the connection, says what to do, and has not spun a core meanwhile. The device
// takes 20 pages and then answers no more, so the transfer is still under way however
// late the server is stopped; only the page's time-out, a minute, would end it otherwise.
TEST_F(NetworkPort, AServerStoppedMidTransferEndsTheRunWithStatus7)
{
    constexpr int kPageTimeoutMs = 60000;
    DevsimProcess device(kDevsim, {"--log", Path("device.log"), "--mute-after", "20"});
    ASSERT_FALSE(device.Path().empty());
    Ser2netProcess server(folder.Path().string(), {{device.Path(), true}});
    ASSERT_EQ(server.Error(), "");
    long long stoppedAt = 0;
    std::thread stopper([&] {
        if (WaitForLines(Path("device.log"), 2 + 20, kRunLimitMs)) {
            server.Stop();
            stoppedAt = MonotonicMs();
        }
    });
    const auto run = RunProcess(
        kFlash, {"--timeout", std::to_string(kPageTimeoutMs / 1000), "--port", server.Name(0), image}, 2 * kRunLimitMs);
    const long long endedAt = MonotonicMs();
    stopper.join();
    ASSERT_NE(stoppedAt, 0);
    EXPECT_EQ(run.ExitStatus, 7) << run.Out << run.Err;
    EXPECT_LT(endedAt - stoppedAt, kPageTimeoutMs / 2) << "not at once, but at the page's time-out";
    EXPECT_LT(run.CpuSeconds, 2.0);
    const std::string address = "127.0.0.1:" + std::to_string(server.Port(0));
    const auto lines = Lines(run.Err);
    ASSERT_EQ(lines.size(), 2u) << run.Err;
    // The page written last may meet the closed connection before the read does.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("quillon-flash: (reading from|writing to) " + server.Name(0) +
                                                      " failed at page \\d+ of 64 \\(address 0x[0-9A-F]+\\): " +
                                                      address + " closed the connection")))
        << run.Err;
    EXPECT_EQ(lines[1], "quillon-flash: the connection to " + address +
                            " dropped: check that the server (ser2net) on 127.0.0.1 still runs and that the "
                            "network reaches it, then start again");
}

// A loopback port nothing listens on, and a listener of the test's own that takes the
// connection and never answers the option: status 4, the reason named.
TEST_F(NetworkPort, AConnectionThatCannotBeMadeEndsWithStatus4AndTheReason)
{
    const std::uint16_t closed = FreeLoopbackPort();
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string silent = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string refused = "127.0.0.1:" + std::to_string(closed);

    struct Case {
        std::string port;
        std::string reason;
        long long atLeastMs;
    };
    const Case cases[] = {
        {"rfc2217://" + refused, "cannot connect to " + refused + ": connection refused", 0},
        {"rfc2217://" + silent,
         silent + " took the connection but did not answer the offer of the serial-port control option (RFC 2217) "
                  "within 5 s",
         5000},
    };
    for (const Case& c : cases) {
        const auto run = RunProcess(kFlash, {"--port", c.port, image}, kRunLimitMs);
        EXPECT_EQ(run.ExitStatus, 4) << run.Out << run.Err;
        EXPECT_GE(run.ElapsedMs, c.atLeastMs);
        const auto lines = Lines(run.Err);
        ASSERT_EQ(lines.size(), 2u) << run.Err;
        EXPECT_EQ(lines[0], "quillon-flash: cannot open " + c.port + ": " + c.reason);
        const std::string tcpPort = c.port.substr(c.port.rfind(':') + 1);
        // A connection refused: is the server there? One taken, the offer unanswered: a raw port.
        EXPECT_EQ(lines[1], c.atLeastMs == 0
                                ? "quillon-flash: check that the server (ser2net) on 127.0.0.1 runs and serves the "
                                  "device's port on TCP port " +
                                      tcpPort + ", and that this machine can reach it"
                                : "quillon-flash: " + silent +
                                      " speaks no RFC 2217: if ser2net serves it raw (accepter: "
                                      "tcp," +
                                      tcpPort + "), name it tcp://" + silent +
                                      " to use the server's line settings, or serve it with the accepter "
                                      "telnet(rfc2217),tcp," +
                                      tcpPort + " to send them along");
    }
    close(listener);
}

// rfc2217:// named for a port that ser2net serves raw: the advice names tcp:// and the
// telnet(rfc2217) accepter.
TEST_F(NetworkPort, Rfc2217ForAPortServedRawNamesTcpAndTheTelnetAccepter)
{
    DevsimProcess device(kDevsim, {});
    ASSERT_FALSE(device.Path().empty());
    Ser2netProcess server(folder.Path().string(), {{device.Path(), false}});
    ASSERT_EQ(server.Error(), "");
    const std::string raw = server.Name(0);
    ASSERT_EQ(raw.rfind("tcp://", 0), 0u) << raw;
    const std::string address = raw.substr(6);
    const auto run = RunProcess(kFlash, {"--port", "rfc2217://" + address, image}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 4) << run.Out << run.Err;
    const auto lines = Lines(run.Err);
    ASSERT_EQ(lines.size(), 2u) << run.Err;
    EXPECT_NE(lines[1].find("name it tcp://" + address +
                            " to use the server's line settings, or serve it with the "
                            "accepter telnet(rfc2217),tcp,"),
              std::string::npos)
        << run.Err;
}

}  // namespace
}  // namespace quillon::test
