// Who may read the station's page: the address it is served on, the names a request may
// give in its Host, the token beyond the machine's own loopback address, GET only.
#include <gtest/gtest.h>

#include "station/StationAccess.h"

namespace quillon::station {
namespace {

// Puts tables of cases to the functions that decide who may read the page, from the text of a
// serve address to the status given to a request. ParseServeAddress turns the text into an
// address; Served joins that with a port, a token and the machine's names into an AccessRules;
// HostAllowed and Judge then decide by those rules. No server is started for this. Because Served
// goes through ParseServeAddress, a break in the parsing shows up in the host and request tests as
// well.
TEST(StationAccess, TheServeAddressIsAPortWithAnAddressOnlyWhenNamed)
{
    const struct {
        const char* text;
        const char* host;  // null: refused
        // Port 0 is taken as it stands and 65535 is the highest allowed. In the refused rows this
        // and the two flags are only fillers, since the loop goes on before comparing them.
        std::uint16_t port;
        bool ipv6;
        bool ownLoopback;
    } cases[] = {
        {"8080", "127.0.0.1", 8080, false, true},
        {"0", "127.0.0.1", 0, false, true},
        {"localhost:8080", "127.0.0.1", 8080, false, true},
        {"127.0.0.1:8080", "127.0.0.1", 8080, false, true},
        {"127.0.0.2:8080", "127.0.0.2", 8080, false, false},
        {"0.0.0.0:8080", "0.0.0.0", 8080, false, false},
        {"192.168.1.20:65535", "192.168.1.20", 65535, false, false},
        {"[::1]:8080", "::1", 8080, true, true},
        {"[::]:8080", "::", 8080, true, false},
        {"[FE80::1]:80", "fe80::1", 80, true, false},
        {"65536", nullptr, 0, false, false},
        {"-1", nullptr, 0, false, false},
        {"", nullptr, 0, false, false},
        {"8080x", nullptr, 0, false, false},
        {"example.com:8080", nullptr, 0, false, false},
        {"256.0.0.1:8080", nullptr, 0, false, false},
        {"127.0.0.1:", nullptr, 0, false, false},
        {"::1:8080", nullptr, 0, false, false},
        {"[::1]8080", nullptr, 0, false, false},
        {"[::1]", nullptr, 0, false, false},
        {"[nope]:8080", nullptr, 0, false, false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto address = ParseServeAddress(c.text, error);
        // Has to be an ASSERT: after a mismatch the lines below would read an address that is not
        // there, or compare with a null host.
        ASSERT_EQ(address.has_value(), c.host != nullptr) << c.text << ": " << error;
        if (!address) {
            // Only the start of the message is fixed, so the rest can be reworded without touching
            // this test.
            EXPECT_TRUE(error.starts_with("--serve: ")) << error;
            continue;
        }
        // The host comes back without its brackets and in lower case: "[FE80::1]:80" gives
        // "fe80::1".
        EXPECT_EQ(address->Host, c.host) << c.text;
        EXPECT_EQ(address->Port, c.port) << c.text;
        EXPECT_EQ(address->Ipv6, c.ipv6) << c.text;
        EXPECT_EQ(IsOwnLoopback(*address), c.ownLoopback) << c.text;
    }
}

// Builds the rules for a server on the given address. The text must be one that ParseServeAddress
// takes, because the result is dereferenced without a look at the error.
AccessRules Served(const char* text, std::uint16_t port, std::string token = {})
{
    std::string error;
    AccessRules rules;
    rules.Address = *ParseServeAddress(text, error);
    rules.Port = port;
    rules.Token = std::move(token);
    rules.MachineNames = {"station-3.line.example", "station-3"};
    return rules;
}

TEST(StationAccess, AHostIsOneTheServerIsServedByWithItsPort)
{
    const struct {
        const char* served;
        const char* host;
        bool allowed;
    } cases[] = {
        {"0", "127.0.0.1:41234", true},
        {"0", "localhost:41234", true},
        {"0", "LOCALHOST:41234", true},
        {"0", "localhost.:41234", true},
        {"0", "127.0.0.1:41235", false},     // another port
        {"0", "127.0.0.1", false},           // port 80 implied
        {"0", "127.0.0.2:41234", false},     // another address
        {"0", "[::1]:41234", false},         // not served on IPv6
        {"0", "evil.example:41234", false},  // a name that resolves here
        {"0", "station-3:41234", false},     // the machine's name: served on loopback only
        {"0", "", false},
        {"0", ":41234", false},
        {"0", "127.0.0.1:41234:1", false},
        {"127.0.0.2:41234", "127.0.0.2:41234", true},
        {"127.0.0.2:41234", "localhost:41234", true},
        {"127.0.0.2:41234", "127.0.0.1:41234", false},
        {"0.0.0.0:41234", "192.168.1.20:41234", true},
        {"0.0.0.0:41234", "station-3:41234", true},
        {"0.0.0.0:41234", "Station-3.line.example:41234", true},
        {"0.0.0.0:41234", "evil.example:41234", false},
        {"0.0.0.0:41234", "station-3.evil.example:41234", false},
        {"0.0.0.0:41234", "[::1]:41234", false},
        {"[::1]:41234", "[::1]:41234", true},
        {"[::1]:41234", "localhost:41234", true},
        {"[::1]:41234", "127.0.0.1:41234", false},
        {"[::1]:41234", "[::2]:41234", false},
        {"[::1]:41234", "[::1:41234", false},
        {"[::]:41234", "[fe80::1]:41234", true},
        {"[::]:41234", "10.0.0.1:41234", true},
    };
    // The rules have port 41234 for every row, whatever the served text says.
    for (const auto& c : cases)
        EXPECT_EQ(HostAllowed(Served(c.served, 41234), c.host), c.allowed) << c.served << " " << c.host;
}

TEST(StationAccess, ARequestIsJudgedByItsMethodThenItsHostThenItsToken)
{
    const std::string token(32, 'a');
    // With no token in the rules, a given one is ignored: "anything" still yields 0.
    const AccessRules open = Served("0", 8080);
    const AccessRules guarded = Served("0.0.0.0:8080", 8080, token);
    const struct {
        const AccessRules& rules;
        const char* method;
        const char* host;
        std::string given;
        // 0 lets the request through; anything else is the HTTP status to refuse it with. The
        // guarded DELETE is wrong in method, host and token and gets 405, so the method decides
        // first. A right token does not make up for a wrong host: 421.
        int status;
    } cases[] = {
        {open, "GET", "127.0.0.1:8080", "", 0},
        {open, "GET", "127.0.0.1:8080", "anything", 0},
        {open, "POST", "127.0.0.1:8080", "", 405},
        {open, "HEAD", "127.0.0.1:8080", "", 405},
        {open, "get", "127.0.0.1:8080", "", 405},
        {open, "GET", "evil.example:8080", "", 421},
        {guarded, "GET", "10.0.0.7:8080", token, 0},
        {guarded, "GET", "10.0.0.7:8080", "", 403},
        {guarded, "GET", "10.0.0.7:8080", std::string(31, 'a'), 403},
        {guarded, "GET", "10.0.0.7:8080", token + "a", 403},
        {guarded, "GET", "10.0.0.7:8080", std::string(31, 'a') + "b", 403},
        {guarded, "GET", "evil.example:8080", token, 421},
        {guarded, "DELETE", "evil.example:8080", "", 405},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Judge(c.rules, c.method, c.host, c.given), c.status) << c.method << " " << c.host << " " << c.given;
}

TEST(StationAccess, TheTokenIsItsBytesInHexadecimal)
{
    // Two lower-case digits a byte with the leading zero kept, so 0x0f is "0f" and 16 bytes always
    // make 32 characters.
    EXPECT_EQ(TokenText({0x00, 0x0f, 0xa5, 0xff}), "000fa5ff");
    EXPECT_EQ(TokenText(std::vector<std::uint8_t>(16, 0x5a)).size(), 32u);
    EXPECT_TRUE(SameToken("abc", "abc"));
    EXPECT_FALSE(SameToken("abd", "abc"));
    EXPECT_FALSE(SameToken("ab", "abc"));
    // The length is given so that the zero byte is part of the string; a comparison that stopped
    // at the zero would take the two for equal.
    EXPECT_FALSE(SameToken(std::string("abc\0", 4), "abc"));
}

}  // namespace
}  // namespace quillon::station
