// What a network port is apart from its socket: what it sends to open an RFC 2217
// connection, what it makes of the streams a server sends (the line's bytes, the
// refusals it owes, the notes on the settings asked for), the failures with their texts
// and the platform's error numbers, and how long a close waits for the server to pass the
// last bytes on. The platforms' ports are tested against real sockets (the network port's
// contract, tests/contract/: posix., qt., win.Platform); here the streams are any bytes,
// cut anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/NetworkPortCore.h"
#include "tests/support/TelnetBytes.h"

namespace quillon::test {
namespace {

std::string Acknowledge(int command, const std::string& value)
{
    return Bytes({IAC, SB, COM, command}) + value + Bytes({IAC, SE});
}

// Numbers of no system, so that each failure shows which one it took.
constexpr NetworkErrorCodes kCodes{901, 902, 903, 904, 905};

NetworkPortTimeouts Timeouts()
{
    NetworkPortTimeouts timeouts;
    timeouts.ConnectMs = 300;
    timeouts.AcknowledgeMs = 2000;
    return timeouts;
}

// A core as a platform's port holds it: what it sends and notes are recorded.
struct Recorded {
    Recorded()
    {
        core.OnSend = [this](const std::string& bytes) { sent += bytes; };
        core.OnNote = [this](const std::string& note) { notes.push_back(note); };
    }
    // Started on the name, and for rfc2217:// the option offered and the settings asked
    // for at 9600 bit/s, as an opening does; what that sent is cleared.
    void Open(const std::string& name)
    {
        core.Start(name);
        if (core.Rfc2217()) {
            core.OfferComPortControl();
            core.RequestLineSettings(9600);
        }
        sent.clear();
    }
    std::string ReadAll()
    {
        std::string all(core.InputCount(), '\0');
        all.resize(core.Read(all.data(), all.size()));
        return all;
    }
    NetworkPortCore core{Timeouts(), kCodes};
    std::string sent;
    std::vector<std::string> notes;
};

TEST(NetworkPortCore, AnRfc2217OpeningOffersTheOptionThenAsksForEachLineSetting)
{
    Recorded port;
    port.core.Start("RFC2217://[::1]:4000");
    EXPECT_TRUE(port.core.Rfc2217());
    EXPECT_EQ(port.core.Address(), "[::1]:4000");
    port.core.OfferComPortControl();
    port.core.RequestLineSettings(9600);
    EXPECT_EQ(port.sent, Bytes({IAC, WILL, COM}) + Bytes({IAC, SB, COM, 1, 0, 0, 0x25, 0x80, IAC, SE}) +
                             Bytes({IAC, SB, COM, 2, 8, IAC, SE}) + Bytes({IAC, SB, COM, 3, 1, IAC, SE}) +
                             Bytes({IAC, SB, COM, 4, 1, IAC, SE}) + Bytes({IAC, SB, COM, 5, 1, IAC, SE}) +
                             Bytes({IAC, SB, COM, 5, 9, IAC, SE}) + Bytes({IAC, SB, COM, 5, 12, IAC, SE}));
    port.sent.clear();
    EXPECT_TRUE(port.core.RequestRate(0x0001FFFF));  // 0xFF in the value is doubled
    EXPECT_EQ(port.sent, Bytes({IAC, SB, COM, 1, 0, 1, IAC, IAC, IAC, IAC, IAC, SE}));
    EXPECT_EQ(port.core.Wire(Bytes({'X', IAC, 0, IAC})), Bytes({'X', IAC, IAC, 0, IAC, IAC}));

    // Raw: the rate and the line settings are the server's, the bytes go as they are.
    port.core.Start("tcp://10.0.0.7:23");
    port.sent.clear();
    EXPECT_FALSE(port.core.RequestRate(9600));
    EXPECT_EQ(port.sent, "");
    EXPECT_EQ(port.core.Wire(Bytes({'X', IAC, 0, IAC})), Bytes({'X', IAC, 0, IAC}));
}

// A stream from the server, in the pieces it came in, after an opening at 9600 bit/s;
// then the acknowledgements' time runs out.
struct StreamCase {
    const char* name;
    const char* port;
    std::vector<std::string> pieces;
    std::string inbox;               // the line's bytes, as read
    std::string sent;                // the answers owed to the server
    std::vector<std::string> notes;  // ADDRESS standing for the server's
};

TEST(NetworkPortCore, EachStreamFromTheServerGivesItsLineBytesAnswersAndNotes)
{
    const std::string allAcknowledged = Acknowledge(101, Bytes({0, 0, 0x25, 0x80})) + Acknowledge(102, "\x08") +
                                        Acknowledge(103, "\x01") + Acknowledge(104, "\x01") + Acknowledge(105, "\x01") +
                                        Acknowledge(105, "\x09") + Acknowledge(105, "\x0C");
    const std::string missing = "ADDRESS did not acknowledge ";
    const StreamCase cases[] = {
        {"raw bytes are the line's, telnet or not",
         "tcp://10.0.0.7:23",
         {Bytes({'a', IAC, IAC, 'b'}), Bytes({IAC, DO, 3, 0})},
         Bytes({'a', IAC, IAC, 'b', IAC, DO, 3, 0}),
         "",
         {}},
        {"a doubled 0xFF is one byte, even cut in two",
         "rfc2217://10.0.0.7:23",
         {Bytes({IAC, DO, COM, 'a', IAC}), Bytes({IAC, 'b'}), ""},
         Bytes({'a', IAC, 'b'}),
         "",
         {missing +
          "the rate, 8 data bits, no parity, one stop bit, no flow control, DTR off, RTS off within 2 s; going on "
          "without"}},
        {"other options are refused, their refusals and withdrawals left unanswered",
         "rfc2217://10.0.0.7:23",
         {Bytes({IAC, DO, 3, IAC, WILL, 1, 'x', IAC}), Bytes({DONT, 5, IAC, WONT, 6, 'y'})},
         "xy",
         Bytes({IAC, WONT, 3, IAC, DONT, 1}),
         {missing +
          "the rate, 8 data bits, no parity, one stop bit, no flow control, DTR off, RTS off within 2 s; going on "
          "without"}},
        {"every setting acknowledged as asked: nothing to tell",
         "rfc2217://10.0.0.7:23",
         {allAcknowledged},
         "",
         "",
         {}},
        {"settings acknowledged otherwise or not at all",
         "rfc2217://10.0.0.7:23",
         {Acknowledge(101, Bytes({0, 0, 0x4B, 0})) + Acknowledge(102, "\x07") + Acknowledge(103, "\x01"),
          Acknowledge(104, "\x02") + Acknowledge(105, "\x02") + "ok"},
         "ok",
         "",
         {"ADDRESS set the rate to 19200 bit/s, not the 9600 bit/s asked for", "ADDRESS did not apply 8 data bits",
          "ADDRESS did not apply one stop bit", "ADDRESS did not apply no flow control",
          missing + "DTR off, RTS off within 2 s; going on without"}},
        {"an acknowledgement cut anywhere, then repeated otherwise: told once",
         "rfc2217://10.0.0.7:23",
         {allAcknowledged.substr(0, 5), allAcknowledged.substr(5, 9), allAcknowledged.substr(14),
          Acknowledge(102, "\x05")},
         "",
         "",
         {}},
    };
    for (const StreamCase& c : cases) {
        Recorded port;
        port.Open(c.port);
        for (const std::string& piece : c.pieces) port.core.Take(piece);
        port.core.ReportMissingAcknowledgements();
        port.core.ReportMissingAcknowledgements();  // told once
        std::vector<std::string> notes;
        for (std::string note : c.notes) notes.push_back(note.replace(0, 7, port.core.Address()));
        EXPECT_EQ(port.ReadAll(), c.inbox) << c.name;
        EXPECT_EQ(port.sent, c.sent) << c.name;
        EXPECT_EQ(port.notes, notes) << c.name;
    }
}

// Bytes nobody reads are dropped beyond the cap, the newest first, as on an overrun line;
// the platform's port raises a receive event only for bytes that were kept.
TEST(NetworkPortCore, TheInboxKeepsTheOldestBytesUpToItsCapAndSaysWhenItGrew)
{
    Recorded port;
    port.Open("tcp://10.0.0.7:23");
    EXPECT_FALSE(port.core.Take(""));
    EXPECT_FALSE(port.core.Waiting());
    EXPECT_TRUE(port.core.Take("first"));
    EXPECT_TRUE(port.core.Take(std::string(NetworkPortCore::kLongestInbox, 'z')));
    EXPECT_EQ(port.core.InputCount(), NetworkPortCore::kLongestInbox);
    EXPECT_FALSE(port.core.Take("dropped"));
    char head[8] = {};
    EXPECT_EQ(port.core.Read(head, 6), 6u);
    EXPECT_EQ(std::string(head, 6), "firstz");
    EXPECT_TRUE(port.core.Take("late"));
    const std::string rest = port.ReadAll();
    EXPECT_EQ(rest.size(), NetworkPortCore::kLongestInbox - 6 + 4);
    EXPECT_EQ(rest.substr(rest.size() - 6), "zzlate");
    EXPECT_EQ(port.core.Read(head, sizeof head), 0u);

    // A close drops what waits, and the settings awaited with it.
    Recorded telnet;
    telnet.Open("rfc2217://10.0.0.7:23");
    telnet.core.Take("waiting");
    telnet.core.Clear();
    EXPECT_FALSE(telnet.core.Waiting());
    telnet.core.ReportMissingAcknowledgements();
    EXPECT_TRUE(telnet.notes.empty());
}

// A port closes itself when a send fails: the close may come in the middle of what was
// received, and the rest of it then finds nothing to fill.
TEST(NetworkPortCore, AClosingSendInTheMiddleOfAStreamLeavesNothingBehind)
{
    Recorded port;
    port.Open("rfc2217://10.0.0.7:23");
    port.core.OnSend = [&](const std::string&) { port.core.Clear(); };
    EXPECT_FALSE(port.core.Take(Bytes({'a', IAC, DO, 3, 'b'}) + Acknowledge(101, Bytes({0, 0, 0x4B, 0}))));
    EXPECT_FALSE(port.core.Waiting());
    EXPECT_TRUE(port.notes.empty());
}

struct FailureCase {
    const char* name;
    PortError failure;
    int code;
    std::string what;  // ADDRESS standing for 10.0.0.7:23
};

TEST(NetworkPortCore, EachFailureSaysWhyWithThePlatformsNumber)
{
    NetworkPortCore accepted(Timeouts(), kCodes);
    accepted.Start("rfc2217://10.0.0.7:23");
    accepted.Take(Bytes({IAC, DO, COM}));
    EXPECT_TRUE(accepted.ComPortAnswered());
    EXPECT_FALSE(accepted.ComPortFailure(false));
    EXPECT_FALSE(accepted.ComPortFailure(true));

    NetworkPortCore refused(Timeouts(), kCodes);
    refused.Start("rfc2217://10.0.0.7:23");
    refused.Take(Bytes({IAC, DONT, COM}));
    NetworkPortCore silent(Timeouts(), kCodes);
    silent.Start("rfc2217://10.0.0.7:23");
    silent.Take("line bytes before any answer");
    EXPECT_FALSE(silent.ComPortAnswered());

    const std::string hint =
        " - the port has been closed; check that the server still serves the port and can be reached";
    const FailureCase cases[] = {
        {"refused", silent.ConnectionRefused(), 902,
         "Unable to open com port (win error code: 902) cannot connect to ADDRESS: connection refused"},
        {"no answer", silent.ConnectTimedOut(), 903,
         "Unable to open com port (win error code: 903) cannot connect to ADDRESS: no answer within 0.3 s"},
        {"host not found", silent.CannotConnect(113, "host not found"), 113,
         "Unable to open com port (win error code: 113) cannot connect to ADDRESS: host not found"},
        {"option refused", *refused.ComPortFailure(false), 905,
         "Unable to open com port (win error code: 905) ADDRESS does not offer the serial-port control option (RFC "
         "2217): serve the port with telnet(rfc2217), or name it tcp:// to use the server's line settings"},
        {"option refused, then closed", *refused.ComPortFailure(true), 905,
         "Unable to open com port (win error code: 905) ADDRESS does not offer the serial-port control option (RFC "
         "2217): serve the port with telnet(rfc2217), or name it tcp:// to use the server's line settings"},
        {"closed before the answer", *silent.ComPortFailure(true), 904,
         "Unable to open com port (win error code: 904) ADDRESS closed the connection"},
        {"no answer to the offer", *silent.ComPortFailure(false), 903,
         "Unable to open com port (win error code: 903) ADDRESS took the connection but did not answer the offer of "
         "the serial-port control option (RFC 2217) within 0.3 s"},
        {"closed by the server", silent.Lost(PortOperation::Read, 1, std::nullopt), 904,
         "ReadFile function failed (win error code: 904) ADDRESS closed the connection" + hint},
        {"failed under a write", silent.Lost(PortOperation::Write, 110, "Connection timed out"), 110,
         "WriteFile function failed (win error code: 110) the connection to ADDRESS failed: Connection timed out" +
             hint},
    };
    for (const FailureCase& c : cases) {
        std::string what = c.what;
        what.replace(what.find("ADDRESS"), 7, "10.0.0.7:23");
        EXPECT_EQ(c.failure.what(), what) << c.name;
        EXPECT_EQ(c.failure.ErrorCode(), c.code) << c.name;
        // The advice decides on the kind: a server that took the connection but not the option.
        const bool noOption = c.name == std::string("option refused") ||
                              c.name == std::string("option refused, then closed") ||
                              c.name == std::string("no answer to the offer");
        EXPECT_EQ(c.failure.Kind() == PortFailureKind::NoSerialPortControl, noOption) << c.name;
    }
}

TEST(NetworkPortCore, ANameThatIsNoNetworkPortIsRefusedWithItsReason)
{
    NetworkPortCore core(Timeouts(), kCodes);
    const struct {
        const char* name;
        std::string what;
    } cases[] = {
        {"COM3", "Unable to open com port (win error code: 901) COM3: no network port"},
        {"tcp://10.0.0.7",
         "Unable to open com port (win error code: 901) \"tcp://10.0.0.7\" is not tcp://HOST:PORT: the port "
         "number is missing"},
    };
    for (const auto& c : cases) {
        try {
            core.Start(c.name);
            ADD_FAILURE() << c.name << " was taken";
        } catch (const PortError& failure) {
            EXPECT_EQ(failure.Operation(), PortOperation::Open) << c.name;
            EXPECT_EQ(failure.ErrorCode(), 901) << c.name;
            EXPECT_EQ(failure.what(), c.what);
        }
    }
}

TEST(NetworkPortCore, ACloseWaitsForTheBytesTimeOnTheLineAndTheServersOwn)
{
    const struct {
        std::size_t count;
        unsigned baudRate;
        unsigned deliverMs;
        std::uint64_t ms;
    } cases[] = {
        {4, 115200, 500, 501},                           // 0.35 ms on the line, rounded up
        {1, 9600, 500, 502},                             // 1.04 ms
        {96, 9600, 500, 600},                            // exactly 100 ms
        {1000, 1200, 0, 8334},                           // 8333.3 ms
        {4, 0, 500, 40500},                              // no rate: taken as 1 bit/s rather than divided by
        {std::size_t{1} << 32, 115200, 500, 372827523},  // no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeliveryMs(c.count, c.baudRate, c.deliverMs), c.ms) << c.count << " at " << c.baudRate;
    EXPECT_EQ(SecondsText(300), "0.3 s");
    EXPECT_EQ(SecondsText(5000), "5 s");
}

}  // namespace
}  // namespace quillon::test
