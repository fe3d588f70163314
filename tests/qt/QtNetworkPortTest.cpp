// The network port against servers the test scripts on loopback sockets, each in a thread
// of its own (the port's opening and writes block, as a serial port's do): what goes over
// the wire for RFC 2217, the failures of opening with their texts, a connection that drops,
// and the platform's port taking its kind from the name.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/PortError.h"
#include "platform/qt/QtNetworkPort.h"
#include "platform/qt/QtPlatform.h"
#include "tests/qt/Pty.h"
#include "tests/support/Ser2netProcess.h"
#include "tests/support/TelnetBytes.h"

namespace quillon::test {
namespace {

std::string Acknowledge(int command, std::string value)
{
    return Bytes({IAC, SB, COM, command}) + value + Bytes({IAC, SE});
}

// One connection's far end: accepts on a loopback port of its own and runs a script in a
// thread. What it received stays readable after the script ends.
class ScriptedServer {
public:
    class Peer {
    public:
        explicit Peer(int fd) : fd_(fd) {}
        void Send(const std::string& bytes) { (void)!write(fd_, bytes.data(), bytes.size()); }
        // Reads until the bytes received hold `needle`; false after the time-out or at the end of the stream.
        bool WaitFor(const std::string& needle, int timeoutMs = kPatienceMs)
        {
            for (int waited = 0; received.find(needle) == std::string::npos; waited += 10) {
                if (waited >= timeoutMs) return false;
                pollfd watched{fd_, POLLIN, 0};
                if (poll(&watched, 1, 10) <= 0) continue;
                char buffer[4096];
                const ssize_t got = read(fd_, buffer, sizeof buffer);
                if (got <= 0) return false;
                received.append(buffer, static_cast<std::size_t>(got));
            }
            return true;
        }
        // Whether the client has ended the stream (nothing is read).
        bool Ended()
        {
            pollfd watched{fd_, POLLIN, 0};
            if (poll(&watched, 1, 0) <= 0) return false;
            char byte;
            return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
        }
        std::string received;

    private:
        int fd_;
    };

    // accept: false to leave the connection waiting in the backlog, never answered.
    explicit ScriptedServer(std::function<void(Peer&)> script, bool accept = true)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (!accept) return;
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd watched{listener_, POLLIN, 0};
            if (poll(&watched, 1, kPatienceMs) != 1) return;
            const int fd = ::accept(listener_, nullptr, nullptr);
            Peer peer(fd);
            script(peer);
            close(fd);
            received_ = peer.received;
        });
    }
    ~ScriptedServer()
    {
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    std::string Name(const char* scheme) const { return std::string(scheme) + "127.0.0.1:" + std::to_string(port_); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Everything received, once the script has ended.
    std::string Received()
    {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

// Time-outs for a server that answers: they never run out, however busy the machine, but
// the acknowledgements of the line settings, which the scripted server leaves out on
// purpose for DTR and RTS and sends at once for the rest.
QtNetworkPort::Timeouts Patient()
{
    QtNetworkPort::Timeouts timeouts;
    timeouts.ConnectMs = kPatienceMs;
    timeouts.AcknowledgeMs = 2000;
    return timeouts;
}

// The receive handler as the logic's: reads what waits.
struct Reader {
    explicit Reader(SerialPort& port) : port_(port)
    {
        port_.OnRxChar = [this] {
            char buffer[256];
            const std::size_t got = port_.Read(buffer, std::min(port_.InputCount(), sizeof buffer));
            read.append(buffer, got);
        };
        port_.OnNote = [this](const std::string& note) { notes.push_back(note); };
        port_.OnLost = [this](const PortError& failure) { lost.push_back(failure.what()); };
    }
    SerialPort& port_;
    std::string read;
    std::vector<std::string> notes;
    std::vector<std::string> lost;
};

TEST(QtNetworkPort, Rfc2217AsksForTheLineSettingsRefusesOtherOptionsAndEscapesIacBothWays)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) {
        peer.Send(Bytes({IAC, DO, 3, IAC, WILL, 1, IAC, DO, COM}));
        ASSERT_TRUE(peer.WaitFor(Bytes({IAC, SB, COM, 5, 12, IAC, SE})));  // the last setting, RTS off
        // The rate acknowledged as another one; no word on DTR and RTS.
        peer.Send(Acknowledge(101, Bytes({0, 0, 0x4B, 0})) + Acknowledge(102, "\x08") + Acknowledge(103, "\x01") +
                  Acknowledge(104, "\x01") + Acknowledge(105, "\x01"));
        peer.Send(Bytes({'a', IAC, IAC, 'b'}));
        ASSERT_TRUE(peer.WaitFor(Bytes({IAC, IAC, 'X', 0, IAC, IAC})));
        peer.WaitFor("until the client closes");
    });
    QtNetworkPort port(Patient());
    Reader reader(port);
    port.SetPort(server.Name("rfc2217://"));
    port.SetBaudRate(9600);
    port.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.read.size() >= 3; }, kPatienceMs));
    EXPECT_EQ(reader.read, Bytes({'a', 0xFF, 'b'}));
    EXPECT_EQ(port.Write(Bytes({0xFF, 'X', 0, 0xFF}).data(), 4), 4u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.notes.size() >= 2; }, kPatienceMs));
    EXPECT_EQ(reader.notes[0], server.Address() + " set the rate to 19200 bit/s, not the 9600 bit/s asked for");
    EXPECT_EQ(reader.notes[1], server.Address() + " did not acknowledge DTR off, RTS off within 2 s; going on without");
    port.Close();
    const std::string received = server.Received();
    // The offer, the refusals of SGA and ECHO, the settings, then the written bytes escaped.
    EXPECT_EQ(received, Bytes({IAC, WILL, COM, IAC, 252, 3, IAC, DONT, 1}) +
                            Bytes({IAC, SB, COM, 1, 0, 0, 0x25, 0x80, IAC, SE}) + Bytes({IAC, SB, COM, 2, 8, IAC, SE}) +
                            Bytes({IAC, SB, COM, 3, 1, IAC, SE}) + Bytes({IAC, SB, COM, 4, 1, IAC, SE}) +
                            Bytes({IAC, SB, COM, 5, 1, IAC, SE}) + Bytes({IAC, SB, COM, 5, 9, IAC, SE}) +
                            Bytes({IAC, SB, COM, 5, 12, IAC, SE}) + Bytes({IAC, IAC, 'X', 0, IAC, IAC}));
}

struct OpenFailureCase {
    const char* name;
    const char* scheme;
    std::function<void(ScriptedServer::Peer&)> script;  // null: nobody listens
    bool accept;
    unsigned connectMs;  // how long the opening waits for the server's answer
    // The message after "Unable to open com port (win error code: N) ", ADDRESS standing for the server's.
    std::string reason;
};

TEST(QtNetworkPort, AnOpeningThatFailsSaysWhyAndLeavesThePortClosed)
{
    const std::uint16_t nobody = FreeLoopbackPort();
    const OpenFailureCase cases[] = {
        {"refused", "rfc2217://", nullptr, true, kPatienceMs,
         "(win error code: 111) cannot connect to ADDRESS: connection refused"},
        // The one time-out that runs out: short, since nothing comes however long it waits.
        {"silent", "rfc2217://", [](ScriptedServer::Peer&) {}, false, 300,
         "(win error code: 110) ADDRESS took the connection but did not answer the offer of the serial-port control "
         "option (RFC 2217) within 0.3 s"},
        {"option refused", "rfc2217://",
         [](ScriptedServer::Peer& peer) {
             peer.Send(Bytes({IAC, DONT, COM}));
         },
         true, kPatienceMs,
         "(win error code: 93) ADDRESS does not offer the serial-port control option (RFC 2217): serve the port "
         "with telnet(rfc2217), or name it tcp:// to use the server's line settings"},
        {"closed at once", "rfc2217://", [](ScriptedServer::Peer&) {}, true, kPatienceMs,
         "(win error code: 104) ADDRESS closed the connection"},
    };
    for (const OpenFailureCase& c : cases) {
        std::unique_ptr<ScriptedServer> server;
        std::string address = "127.0.0.1:" + std::to_string(nobody);
        if (c.script) {
            server = std::make_unique<ScriptedServer>(c.script, c.accept);
            address = server->Address();
        }
        QtNetworkPort::Timeouts timeouts = Patient();
        timeouts.ConnectMs = c.connectMs;
        QtNetworkPort port(timeouts);
        port.SetPort(c.scheme + address);
        std::string thrown;
        try {
            port.Open();
        } catch (const PortError& failure) {
            EXPECT_EQ(failure.Operation(), PortOperation::Open) << c.name;
            thrown = failure.what();
        }
        std::string reason = c.reason;
        reason.replace(reason.find("ADDRESS"), 7, address);
        EXPECT_EQ(thrown, "Unable to open com port " + reason) << c.name;
        EXPECT_FALSE(port.Connected()) << c.name;
    }
}

TEST(QtNetworkPort, AConnectionThatDropsIsReportedOnceAndClosesThePort)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) {
        peer.Send("hi");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    QtNetworkPort port(Patient());
    Reader reader(port);
    port.SetPort(server.Name("tcp://"));
    port.Open();
    // Closed at once, told a moment later: a handler that meets the port in between
    // meets the dropped connection too, not a port that is not open.
    const std::string dropped = "ReadFile function failed (win error code: 104) " + server.Address() +
                                " closed the connection - the port has been closed; check that the server still "
                                "serves the port and can be reached";
    std::string meanwhile;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                port.InputCount();
            } catch (const PortError& failure) {
                meanwhile = failure.what();
            }
            return !meanwhile.empty();
        },
        kPatienceMs));
    EXPECT_TRUE(reader.lost.empty()) << "told before a handler could meet the closed port";
    EXPECT_EQ(meanwhile, dropped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.lost.empty(); }, kPatienceMs));
    EXPECT_EQ(reader.lost[0], dropped);
    EXPECT_FALSE(port.Connected());
    QTest::qWait(100);
    EXPECT_EQ(reader.lost.size(), 1u);
    EXPECT_EQ(reader.read, "hi");
    try {
        port.Write("X", 1);
        ADD_FAILURE() << "a write on a lost port went through";
    } catch (const PortError& failure) {
        EXPECT_EQ(failure.ErrorCode(), EBADF);
    }
}

// A server (ser2net) drops what it has not yet handed to its device when the connection
// ends: a close right after a write keeps the connection for the write's time on the line
// and a moment more, so that a finish command written just before the close reaches the
// device. (The moment is the least the close takes, whatever the machine's load.)
TEST(QtNetworkPort, ACloseRightAfterAWriteLeavesTheServerTimeToPassTheBytesOn)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) { peer.WaitFor("the end of the stream"); });
    QtNetworkPort::Timeouts timeouts = Patient();
    timeouts.DeliverMs = 300;
    QtNetworkPort port(timeouts);
    port.SetPort(server.Name("tcp://"));
    port.Open();
    QElapsedTimer closing;
    closing.start();
    EXPECT_EQ(port.Write("X99Y", 4), 4u);
    port.Close();
    EXPECT_GE(closing.elapsed(), 300);
    EXPECT_EQ(server.Received(), "X99Y");
}

// The finish command goes just before the port closes, and a server busy elsewhere reads it
// only after a while: it finds the connection still open then, as a server that drops what
// it has not passed on at the end of the connection needs. Once the server has ended the
// connection the close waits no more.
TEST(QtNetworkPort, BytesWrittenJustBeforeCloseReachAServerThatReadsLate)
{
    for (const char* scheme : {"tcp://", "rfc2217://"}) {
        SCOPED_TRACE(scheme);
        const bool rfc2217 = std::string(scheme) == "rfc2217://";
        bool openWhenRead = false;
        ScriptedServer server([&](ScriptedServer::Peer& peer) {
            if (rfc2217) {
                peer.Send(Bytes({IAC, DO, COM}));
                ASSERT_TRUE(peer.WaitFor(Bytes({IAC, SB, COM, 5, 12, IAC, SE})));  // the last setting
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the client closes meanwhile
            ASSERT_TRUE(peer.WaitFor("X99Y"));
            openWhenRead = !peer.Ended();
        });
        QtNetworkPort::Timeouts timeouts = Patient();
        timeouts.DeliverMs = 60000;
        QtNetworkPort port(timeouts);
        port.SetPort(server.Name(scheme));
        port.Open();
        ASSERT_EQ(port.Write("X99Y", 4), 4u);
        QElapsedTimer closing;
        closing.start();
        port.Close();
        const qint64 closedMs = closing.elapsed();
        const std::string received = server.Received();
        EXPECT_TRUE(received.ends_with("X99Y")) << received.size();
        EXPECT_TRUE(openWhenRead);
        EXPECT_LT(closedMs, 30000) << "the close waited on after the server had ended the connection";
    }
}

// The platform's port: a device path opens the serial port, a network name the network
// port, and naming the other kind on an open port moves it there.
TEST(QtPortByName, TakesItsKindFromTheNameAtEachOpening)
{
    Pty device;
    ScriptedServer server([](ScriptedServer::Peer& peer) { ASSERT_TRUE(peer.WaitFor("X11Y")); });
    const std::unique_ptr<SerialPort> made = QtPlatform({}, {}).NewSerialPort();
    SerialPort& port = *made;
    port.SetPort(device.Path());
    port.Open();
    port.Write("X44Y", 4);
    EXPECT_EQ(device.Receive(4), "X44Y");
    port.SetPort(server.Name("tcp://"));
    EXPECT_TRUE(port.Connected());
    port.Write("X11Y", 4);
    EXPECT_EQ(server.Received(), "X11Y");
    port.SetPort(device.Path());
    port.Write("X99Y", 4);
    EXPECT_EQ(device.Receive(4), "X99Y");
}

}  // namespace
}  // namespace quillon::test
