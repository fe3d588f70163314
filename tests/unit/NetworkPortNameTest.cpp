// Network port names: which texts are taken for them, what they name, and why a
// malformed one is refused.
#include <gtest/gtest.h>

#include "platform/NetworkPortName.h"

namespace quillon::test {
namespace {

// One text and its expected outcome. The outcome is a single string, so the kind, host and port,
// or the reason for a refusal, are compared at once.
struct NameCase {
    const char* text;
    // "raw HOST PORT" or "rfc2217 HOST PORT"; "refused: ..." with the reason; "" for no network name.
    std::string outcome;
};

const NameCase kNames[] = {
    {"tcp://127.0.0.1:4000", "raw 127.0.0.1 4000"},
    {"rfc2217://station-4.local:65535", "rfc2217 station-4.local 65535"},
    {"RFC2217://Host_1:1", "rfc2217 Host_1 1"},
    {"rfc2217://[::1]:4000", "rfc2217 ::1 4000"},
    {"tcp://[fe80::1:2]:23", "raw fe80::1:2 23"},
    {"rfc2217://[::ffff:192.0.2.7]:2217", "rfc2217 ::ffff:192.0.2.7 2217"},  // an IPv4 address mapped: dots too
    {"/dev/ttyUSB0", ""},
    {"tcp:/127.0.0.1:4000", ""},
    {"usb:0403:6001", ""},
    {"tcp://", "refused: the host is missing"},
    {"tcp://:4000", "refused: the host is missing"},
    {"tcp://host", "refused: the port number is missing"},
    {"tcp://host:", "refused: the port is a number from 1 to 65535"},
    {"tcp://host:0", "refused: the port is a number from 1 to 65535"},
    {"tcp://host:65536", "refused: the port is a number from 1 to 65535"},
    {"tcp://host:4000/x", "refused: the port is a number from 1 to 65535"},
    {"tcp://host:+40", "refused: the port is a number from 1 to 65535"},
    {"tcp://::1:4000", "refused: an IPv6 address goes in brackets: [::1]"},
    {"tcp://ho st:4000", "refused: a host name holds letters, digits, dots and hyphens"},
    {"tcp://host/x:4000", "refused: a host name holds letters, digits, dots and hyphens"},
    {"rfc2217://[::1:4000", "refused: the \"[\" before an IPv6 address has no \"]\""},
    {"rfc2217://[]:4000", "refused: an IPv6 address in brackets holds hexadecimal digits, colons and dots"},
    {"rfc2217://[::1]4000", "refused: the port number is missing"},
};

TEST(NetworkPortName, EachTextIsReadOrRefusedWithItsReason)
{
    for (const NameCase& c : kNames) {
        // Fresh for each case, so a reason left by one text cannot pass for the next one's.
        std::string error;
        const auto name = ParseNetworkPortName(c.text, error);
        std::string outcome;
        if (name)
            outcome = std::string(name->Kind == NetworkPortKind::Raw ? "raw " : "rfc2217 ") + name->Host + " " +
                      std::to_string(name->Port);
        else if (!error.empty())
            outcome = "refused: " + error.substr(error.find(": ") + 2);
        EXPECT_EQ(outcome, c.outcome) << c.text;
        EXPECT_EQ(IsNetworkPortText(c.text), name.has_value() || !error.empty()) << c.text;
        if (!error.empty()) {
            // Searching backwards from position 0 can match only at the very start, so the message
            // must open with the quoted text.
            EXPECT_EQ(error.rfind(std::string("\"") + c.text + "\" is not ", 0), 0u) << error;
        }
    }
}

TEST(NetworkPortName, TheAddressIsWrittenBackAsTheUserWroteIt)
{
    std::string error;
    // Parsing drops the brackets, leaving the host as ::1, so they have to be put back here.
    EXPECT_EQ(HostAndPort(*ParseNetworkPortName("rfc2217://[::1]:4000", error)), "[::1]:4000");
    EXPECT_EQ(HostAndPort(*ParseNetworkPortName("tcp://10.0.0.7:23", error)), "10.0.0.7:23");
    EXPECT_EQ(HostAndPort(*ParseNetworkPortName("tcp://[::ffff:192.0.2.7]:23", error)), "[::ffff:192.0.2.7]:23");
}

}  // namespace
}  // namespace quillon::test
