// The network port's contract (tests/contract/NetworkPortContract.h): what goes over the
// wire for RFC 2217, the failures of opening with their texts, a connection that drops, the
// close that leaves the server time to pass the bytes on, and the platform's port taking
// its kind from the name.
#include "tests/contract/NetworkPortContract.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/PortError.h"
#include "tests/contract/ScriptedServer.h"
#include "tests/support/TelnetBytes.h"

namespace quillon::test {

using namespace std::chrono_literals;

namespace {

std::string Acknowledge(int command, std::string value)
{
    return Bytes({IAC, SB, COM, command}) + value + Bytes({IAC, SE});
}

// Time-outs for a server that answers: they never run out, however busy the machine, but
// the acknowledgements of the line settings, which the scripted server leaves out on
// purpose for DTR and RTS and sends at once for the rest.
NetworkPortTimeouts Patient()
{
    NetworkPortTimeouts timeouts;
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

std::string Code(int code)
{
    return "(win error code: " + std::to_string(code) + ")";
}

}  // namespace

TEST_P(NetworkPortContract, Rfc2217AsksForTheLineSettingsRefusesOtherOptionsAndEscapesIacBothWays)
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
    const std::unique_ptr<SerialPort> port = bench->NewPort(Patient());
    Reader reader(*port);
    port->SetPort(server.Name("rfc2217://"));
    port->SetBaudRate(9600);
    port->Open();
    ASSERT_TRUE(bench->PumpUntil([&] { return reader.read.size() >= 3; }));
    EXPECT_EQ(reader.read, Bytes({'a', 0xFF, 'b'}));
    EXPECT_EQ(port->Write(Bytes({0xFF, 'X', 0, 0xFF}).data(), 4), 4u);
    ASSERT_TRUE(bench->PumpUntil([&] { return reader.notes.size() >= 2; }));
    EXPECT_EQ(reader.notes[0], server.Address() + " set the rate to 19200 bit/s, not the 9600 bit/s asked for");
    EXPECT_EQ(reader.notes[1], server.Address() + " did not acknowledge DTR off, RTS off within 2 s; going on without");
    port->Close();
    const std::string received = server.Received();
    // The offer, the refusals of SGA and ECHO, the settings, then the written bytes escaped.
    EXPECT_EQ(received, Bytes({IAC, WILL, COM, IAC, 252, 3, IAC, DONT, 1}) +
                            Bytes({IAC, SB, COM, 1, 0, 0, 0x25, 0x80, IAC, SE}) + Bytes({IAC, SB, COM, 2, 8, IAC, SE}) +
                            Bytes({IAC, SB, COM, 3, 1, IAC, SE}) + Bytes({IAC, SB, COM, 4, 1, IAC, SE}) +
                            Bytes({IAC, SB, COM, 5, 1, IAC, SE}) + Bytes({IAC, SB, COM, 5, 9, IAC, SE}) +
                            Bytes({IAC, SB, COM, 5, 12, IAC, SE}) + Bytes({IAC, IAC, 'X', 0, IAC, IAC}));
}

TEST_P(NetworkPortContract, AnOpeningThatFailsSaysWhyAndLeavesThePortClosed)
{
    const NetworkErrorCodes codes = bench->Codes();
    const std::uint16_t nobody = UnusedLoopbackPort();
    const struct {
        const char* name;
        std::function<void(ScriptedServer::Peer&)> script;  // null: nobody listens
        bool accept;
        unsigned connectMs;  // how long the opening waits for the server's answer
        // The message after "Unable to open com port ", ADDRESS standing for the server's.
        std::string reason;
    } cases[] = {
        {"refused", nullptr, true, kPatienceMs, Code(codes.Refused) + " cannot connect to ADDRESS: connection refused"},
        // The one time-out that runs out: short, since nothing comes however long it waits.
        {"silent", [](ScriptedServer::Peer&) {}, false, 300,
         Code(codes.TimedOut) +
             " ADDRESS took the connection but did not answer the offer of the serial-port control option (RFC 2217) "
             "within 0.3 s"},
        {"option refused",
         [](ScriptedServer::Peer& peer) {
             peer.Send(Bytes({IAC, DONT, COM}));
         },
         true, kPatienceMs,
         Code(codes.NotSupported) +
             " ADDRESS does not offer the serial-port control option (RFC 2217): serve the port with telnet(rfc2217), "
             "or name it tcp:// to use the server's line settings"},
        {"closed at once", [](ScriptedServer::Peer&) {}, true, kPatienceMs,
         Code(codes.Reset) + " ADDRESS closed the connection"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ScriptedServer> server;
        std::string address = "127.0.0.1:" + std::to_string(nobody);
        if (c.script) {
            server = std::make_unique<ScriptedServer>(c.script, c.accept);
            address = server->Address();
        }
        NetworkPortTimeouts timeouts = Patient();
        timeouts.ConnectMs = c.connectMs;
        const std::unique_ptr<SerialPort> port = bench->NewPort(timeouts);
        port->SetPort("rfc2217://" + address);
        std::string thrown;
        try {
            port->Open();
        } catch (const PortError& failure) {
            EXPECT_EQ(failure.Operation(), PortOperation::Open) << c.name;
            thrown = failure.what();
        }
        std::string reason = c.reason;
        reason.replace(reason.find("ADDRESS"), 7, address);
        EXPECT_EQ(thrown, "Unable to open com port " + reason) << c.name;
        EXPECT_FALSE(port->Connected()) << c.name;
    }
}

TEST_P(NetworkPortContract, AConnectionThatDropsIsReportedOnceAndClosesThePort)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) {
        peer.Send("hi");
        std::this_thread::sleep_for(200ms);
    });
    const std::unique_ptr<SerialPort> port = bench->NewPort(Patient());
    Reader reader(*port);
    port->SetPort(server.Name("tcp://"));
    port->Open();
    // Closed at once, told a moment later: a handler that meets the port in between
    // meets the dropped connection too, not a port that is not open.
    const std::string dropped = "ReadFile function failed " + Code(bench->Codes().Reset) + " " + server.Address() +
                                " closed the connection - the port has been closed; check that the server still "
                                "serves the port and can be reached";
    std::string meanwhile;
    ASSERT_TRUE(bench->PumpUntil([&] {
        try {
            port->InputCount();
        } catch (const PortError& failure) {
            meanwhile = failure.what();
        }
        return !meanwhile.empty();
    }));
    EXPECT_TRUE(reader.lost.empty()) << "told before a handler could meet the closed port";
    EXPECT_EQ(meanwhile, dropped);
    ASSERT_TRUE(bench->PumpUntil([&] { return !reader.lost.empty(); }));
    EXPECT_EQ(reader.lost[0], dropped);
    EXPECT_FALSE(port->Connected());
    bench->PumpFor(100ms);
    EXPECT_EQ(reader.lost.size(), 1u);
    EXPECT_EQ(reader.read, "hi");
    try {
        port->Write("X", 1);
        ADD_FAILURE() << "a write on a lost port went through";
    } catch (const PortError& failure) {
        EXPECT_EQ(failure.ErrorCode(), bench->NotOpenCode());
    }
}

// A server (ser2net) drops what it has not yet handed to its device when the connection
// ends: a close right after a write keeps the connection for the write's time on the line
// and a moment more, so that a finish command written just before the close reaches the
// device. (The moment is the least the close takes, whatever the machine's load.)
TEST_P(NetworkPortContract, ACloseRightAfterAWriteLeavesTheServerTimeToPassTheBytesOn)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) { peer.WaitFor("the end of the stream"); });
    NetworkPortTimeouts timeouts = Patient();
    timeouts.DeliverMs = 300;
    const std::unique_ptr<SerialPort> port = bench->NewPort(timeouts);
    port->SetPort(server.Name("tcp://"));
    port->Open();
    const auto closing = std::chrono::steady_clock::now();
    EXPECT_EQ(port->Write("X99Y", 4), 4u);
    port->Close();
    EXPECT_GE(std::chrono::steady_clock::now() - closing, 300ms);
    EXPECT_EQ(server.Received(), "X99Y");
}

// The finish command goes just before the port closes, and a server busy elsewhere reads it
// only after a while: it finds the connection still open then, as a server that drops what
// it has not passed on at the end of the connection needs. Once the server has ended the
// connection the close waits no more.
TEST_P(NetworkPortContract, BytesWrittenJustBeforeCloseReachAServerThatReadsLate)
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
        NetworkPortTimeouts timeouts = Patient();
        timeouts.DeliverMs = 60000;
        const std::unique_ptr<SerialPort> port = bench->NewPort(timeouts);
        port->SetPort(server.Name(scheme));
        port->Open();
        ASSERT_EQ(port->Write("X99Y", 4), 4u);
        const auto closing = std::chrono::steady_clock::now();
        port->Close();
        const auto closed = std::chrono::steady_clock::now() - closing;
        const std::string received = server.Received();
        EXPECT_TRUE(received.ends_with("X99Y")) << received.size();
        EXPECT_TRUE(openWhenRead);
        EXPECT_LT(closed, 30s) << "the close waited on after the server had ended the connection";
    }
}

// The platform's port: a device's name opens the serial port, a network name the network
// port, and naming the other kind on an open port moves it there.
TEST_P(NetworkPortContract, ThePlatformsPortTakesItsKindFromTheNameAtEachOpening)
{
    const std::unique_ptr<DeviceLine> device = bench->NewLine();
    ScriptedServer server([](ScriptedServer::Peer& peer) { ASSERT_TRUE(peer.WaitFor("X11Y")); });
    const std::unique_ptr<SerialPort> port = bench->NewPlatformPort();
    port->SetPort(device->Name());
    port->Open();
    port->Write("X44Y", 4);
    EXPECT_EQ(device->Receive(4), "X44Y");
    port->SetPort(server.Name("tcp://"));
    EXPECT_TRUE(port->Connected());
    port->Write("X11Y", 4);
    EXPECT_EQ(server.Received(), "X11Y");
    port->SetPort(device->Name());
    port->Write("X99Y", 4);
    EXPECT_EQ(device->Receive(4), "X99Y");
}

}  // namespace quillon::test
