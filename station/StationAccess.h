#pragma once
// Who may read the station's page, decided on each request before anything is served:
// only GET; only under a name the server is served by (the Host header), so that a web
// page elsewhere cannot reach it through a name of its own that resolves here; and,
// when served beyond the machine's own loopback address, only with the token the
// program printed. Plain functions, no network.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::station {

// --serve [HOST:]PORT: an IPv4 address, an IPv6 address in brackets, or "localhost";
// without a host, 127.0.0.1. Port 0: one the system picks.
struct ServeAddress {
    std::string Host = "127.0.0.1";  // as the server binds it (an address, no brackets)
    std::uint16_t Port = 0;
    bool Ipv6 = false;
};

// Nothing, with `error` saying why, for a text that is none of the above.
std::optional<ServeAddress> ParseServeAddress(std::string_view text, std::string& error);

// Served on 127.0.0.1 or ::1 alone: no other machine reaches it, and no token is asked.
bool IsOwnLoopback(const ServeAddress& address);

// "127.0.0.1:8080", "[::1]:8080": the address in a URL.
std::string UrlHost(const std::string& host, bool ipv6, std::uint16_t port);

struct AccessRules {
    ServeAddress Address;
    std::uint16_t Port = 0;  // the port served (the system's pick for port 0)
    // The token every request must carry (?token=...); empty: none asked.
    std::string Token;
    // The names this machine goes by (its host name, ...), for a server on every address.
    std::vector<std::string> MachineNames;
};

// The status a request gets before it is routed: 405 for another method than GET, 421
// for a Host the server is not served by, 403 without the token; 0: it goes on.
int Judge(const AccessRules& rules, std::string_view method, std::string_view host, std::string_view token);

// Whether the Host header names the server: an address literal it listens on (any, when it
// listens on every address), "localhost" on loopback, or one of the machine's names on
// every address; with the port served.
bool HostAllowed(const AccessRules& rules, std::string_view host);

// The two texts are equal, in a time that does not depend on where they differ.
bool SameToken(std::string_view given, std::string_view token);

// 128 random bits (16 bytes) as 32 lower-case hexadecimal digits.
std::string TokenText(const std::vector<std::uint8_t>& bytes);

}  // namespace quillon::station
