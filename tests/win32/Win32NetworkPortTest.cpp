// The network port on Winsock against servers the test scripts on loopback sockets, each
// in a thread of its own (the port's opening and writes block, as a serial port's do):
// what goes over the wire for RFC 2217, the failures of opening with their texts and
// Windows' error numbers, a connection that drops, and the platform's port taking its
// kind from the name. The same cases as the Qt platform's, with the same texts.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h:
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/PortError.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32NetworkPort.h"
#include "platform/win32/Win32Platform.h"
#include "tests/support/TelnetBytes.h"
#include "tests/win32/Pump.h"
#include "tests/win32/RemoteLine.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;
constexpr int kWaitMs = 5000;

std::string Acknowledge(int command, std::string value)
{
    return Bytes({IAC, SB, COM, command}) + value + Bytes({IAC, SE});
}

struct Winsock {
    Winsock()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

// A loopback socket bound and listening on a port of its own.
SOCKET Listener(std::uint16_t& port)
{
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A loopback port nobody listens on.
std::uint16_t FreeLoopbackPort()
{
    const Winsock winsock;
    std::uint16_t port = 0;
    closesocket(Listener(port));
    return port;
}

// One connection's far end: accepts on a loopback port of its own and runs a script in a
// thread. What it received stays readable after the script ends.
class ScriptedServer {
public:
    class Peer {
    public:
        explicit Peer(SOCKET socket) : socket_(socket) {}
        void Send(const std::string& bytes) { send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0); }
        // Reads until the bytes received hold `needle`; false after the time-out or at the end of the stream.
        bool WaitFor(const std::string& needle, int timeoutMs = kWaitMs)
        {
            for (int waited = 0; received.find(needle) == std::string::npos; waited += 10) {
                if (waited >= timeoutMs) return false;
                WSAPOLLFD watched{socket_, POLLRDNORM, 0};
                if (WSAPoll(&watched, 1, 10) <= 0) continue;
                char buffer[4096];
                const int got = recv(socket_, buffer, sizeof buffer, 0);
                if (got <= 0) return false;
                received.append(buffer, static_cast<std::size_t>(got));
            }
            return true;
        }
        // Whether the client has ended the stream (nothing is read).
        bool Ended()
        {
            WSAPOLLFD watched{socket_, POLLRDNORM, 0};
            if (WSAPoll(&watched, 1, 0) <= 0) return false;
            char byte;
            return recv(socket_, &byte, 1, MSG_PEEK) <= 0;
        }
        std::string received;

    private:
        SOCKET socket_;
    };

    // accept: false to leave the connection waiting in the backlog, never answered.
    explicit ScriptedServer(std::function<void(Peer&)> script, bool accept = true)
    {
        listener_ = Listener(port_);
        if (!accept) return;
        thread_ = std::thread([this, script = std::move(script)] {
            WSAPOLLFD watched{listener_, POLLRDNORM, 0};
            if (WSAPoll(&watched, 1, kWaitMs) != 1) return;
            const SOCKET connection = ::accept(listener_, nullptr, nullptr);
            Peer peer(connection);
            script(peer);
            closesocket(connection);
            received_ = peer.received;
        });
    }
    ~ScriptedServer()
    {
        if (thread_.joinable()) thread_.join();
        closesocket(listener_);
    }
    std::string Name(const char* scheme) const { return std::string(scheme) + Address(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Everything received, once the script has ended.
    std::string Received()
    {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    Winsock winsock_;
    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

Win32NetworkPort::Timeouts Short()
{
    Win32NetworkPort::Timeouts timeouts;
    timeouts.ConnectMs = 300;
    timeouts.AcknowledgeMs = 200;
    return timeouts;
}

// Time-outs for a server that answers: they never run out, however busy the machine.
Win32NetworkPort::Timeouts Patient()
{
    Win32NetworkPort::Timeouts timeouts;
    timeouts.ConnectMs = kWaitMs;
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

TEST(Win32NetworkPort, Rfc2217AsksForTheLineSettingsRefusesOtherOptionsAndEscapesIacBothWays)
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
    Win32EventLoop loop;
    Win32NetworkPort port(loop, Short());
    Reader reader(port);
    port.SetPort(server.Name("rfc2217://"));
    port.SetBaudRate(9600);
    port.Open();
    ASSERT_TRUE(PumpUntil([&] { return reader.read.size() >= 3; }));
    EXPECT_EQ(reader.read, Bytes({'a', 0xFF, 'b'}));
    EXPECT_EQ(port.Write(Bytes({0xFF, 'X', 0, 0xFF}).data(), 4), 4u);
    ASSERT_TRUE(PumpUntil([&] { return reader.notes.size() >= 2; }));
    EXPECT_EQ(reader.notes[0], server.Address() + " set the rate to 19200 bit/s, not the 9600 bit/s asked for");
    EXPECT_EQ(reader.notes[1],
              server.Address() + " did not acknowledge DTR off, RTS off within 0.2 s; going on without");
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
    // The message after "Unable to open com port ", ADDRESS standing for the server's.
    std::string reason;
};

TEST(Win32NetworkPort, AnOpeningThatFailsSaysWhyAndLeavesThePortClosed)
{
    const std::uint16_t nobody = FreeLoopbackPort();
    const OpenFailureCase cases[] = {
        {"refused", "rfc2217://", nullptr, true,
         "(win error code: 10061) cannot connect to ADDRESS: connection refused"},
        {"silent", "rfc2217://", [](ScriptedServer::Peer&) {}, false,
         "(win error code: 10060) ADDRESS took the connection but did not answer the offer of the serial-port "
         "control option (RFC 2217) within 0.3 s"},
        {"option refused", "rfc2217://",
         [](ScriptedServer::Peer& peer) {
             peer.Send(Bytes({IAC, DONT, COM}));
         },
         true,
         "(win error code: 10043) ADDRESS does not offer the serial-port control option (RFC 2217): serve the port "
         "with telnet(rfc2217), or name it tcp:// to use the server's line settings"},
        {"closed at once", "rfc2217://", [](ScriptedServer::Peer&) {}, true,
         "(win error code: 10054) ADDRESS closed the connection"},
    };
    for (const OpenFailureCase& c : cases) {
        std::unique_ptr<ScriptedServer> server;
        std::string address = "127.0.0.1:" + std::to_string(nobody);
        if (c.script) {
            server = std::make_unique<ScriptedServer>(c.script, c.accept);
            address = server->Address();
        }
        Win32EventLoop loop;
        Win32NetworkPort port(loop, Short());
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

TEST(Win32NetworkPort, AConnectionThatDropsIsReportedOnceAndClosesThePort)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) {
        peer.Send("hi");
        std::this_thread::sleep_for(200ms);
    });
    Win32EventLoop loop;
    Win32NetworkPort port(loop, Short());
    Reader reader(port);
    port.SetPort(server.Name("tcp://"));
    port.Open();
    // Closed at once, told a moment later: a handler that meets the port in between
    // meets the dropped connection too, not a port that is not open.
    const std::string dropped = "ReadFile function failed (win error code: 10054) " + server.Address() +
                                " closed the connection - the port has been closed; check that the server still "
                                "serves the port and can be reached";
    std::string meanwhile;
    ASSERT_TRUE(PumpUntil([&] {
        try {
            port.InputCount();
        } catch (const PortError& failure) {
            meanwhile = failure.what();
        }
        return !meanwhile.empty();
    }));
    EXPECT_TRUE(reader.lost.empty()) << "told before a handler could meet the closed port";
    EXPECT_EQ(meanwhile, dropped);
    ASSERT_TRUE(PumpUntil([&] { return !reader.lost.empty(); }));
    EXPECT_EQ(reader.lost[0], dropped);
    EXPECT_FALSE(port.Connected());
    PumpFor(100ms);
    EXPECT_EQ(reader.lost.size(), 1u);
    EXPECT_EQ(reader.read, "hi");
    try {
        port.Write("X", 1);
        ADD_FAILURE() << "a write on a lost port went through";
    } catch (const PortError& failure) {
        EXPECT_EQ(failure.ErrorCode(), ERROR_INVALID_HANDLE);
    }
}

// A server (ser2net) drops what it has not yet handed to its device when the connection
// ends: a close right after a write keeps the connection for the write's time on the line
// and a moment more, so that a finish command written just before the close reaches the
// device. (The moment is the least the close takes, whatever the machine's load.)
TEST(Win32NetworkPort, ACloseRightAfterAWriteLeavesTheServerTimeToPassTheBytesOn)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) { peer.WaitFor("the end of the stream"); });
    Win32NetworkPort::Timeouts timeouts = Patient();
    timeouts.DeliverMs = 300;
    Win32EventLoop loop;
    Win32NetworkPort port(loop, timeouts);
    port.SetPort(server.Name("tcp://"));
    port.Open();
    const auto closing = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Write("X99Y", 4), 4u);
    port.Close();
    EXPECT_GE(std::chrono::steady_clock::now() - closing, 300ms);
    EXPECT_EQ(server.Received(), "X99Y");
}

// The finish command goes just before the port closes, and a server busy elsewhere reads it
// only after a while: it finds the connection still open then, as a server that drops what
// it has not passed on at the end of the connection needs. Once the server has ended the
// connection the close waits no more.
TEST(Win32NetworkPort, BytesWrittenJustBeforeCloseReachAServerThatReadsLate)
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
            std::this_thread::sleep_for(300ms);  // the client closes meanwhile
            ASSERT_TRUE(peer.WaitFor("X99Y"));
            openWhenRead = !peer.Ended();
        });
        Win32NetworkPort::Timeouts timeouts = Patient();
        timeouts.DeliverMs = 60000;
        Win32EventLoop loop;
        Win32NetworkPort port(loop, timeouts);
        port.SetPort(server.Name(scheme));
        port.Open();
        ASSERT_EQ(port.Write("X99Y", 4), 4u);
        const auto closing = std::chrono::steady_clock::now();
        port.Close();
        const auto closed = std::chrono::steady_clock::now() - closing;
        const std::string received = server.Received();
        EXPECT_TRUE(received.ends_with("X99Y")) << received.size();
        EXPECT_TRUE(openWhenRead);
        EXPECT_LT(closed, 30s) << "the close waited on after the server had ended the connection";
    }
}

// The platform's port: a COM name opens the serial port, a network name the network port,
// and naming the other kind on an open port moves it there.
TEST(Win32PortByName, TakesItsKindFromTheNameAtEachOpening)
{
    RemoteLine device;
    ScriptedServer server([](ScriptedServer::Peer& peer) { ASSERT_TRUE(peer.WaitFor("X11Y")); });
    Win32EventLoop loop;
    const std::unique_ptr<SerialPort> made = Win32Platform(loop, {}, {}).NewSerialPort();
    SerialPort& port = *made;
    port.SetPort(device.Name());
    port.Open();
    port.Write("X44Y", 4);
    EXPECT_EQ(device.Receive(4), "X44Y");
    port.SetPort(server.Name("tcp://"));
    EXPECT_TRUE(port.Connected());
    port.Write("X11Y", 4);
    EXPECT_EQ(server.Received(), "X11Y");
    port.SetPort(device.Name());
    port.Write("X99Y", 4);
    EXPECT_EQ(device.Receive(4), "X99Y");
}

}  // namespace
}  // namespace quillon::test
