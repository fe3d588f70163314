/*
 * Decides who may be served. ParseServeAddress turns the command line's text into an address once;
 * Judge then tests each request against the rules, and HostAllowed does the larger part of that by
 * splitting the Host header into name and port. Addresses are compared as lower-case text, not as
 * parsed numbers, so both sides must be spelled alike. The functions keep no state, and the rules
 * passed in must already hold the port really served.
 */
#include "station/StationAccess.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillon::station {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Takes one number and its dot off the front per round and succeeds only when the text ends right
// after the fourth number. "1.2.3." fails because no digit follows the last dot.
bool IsIpv4(std::string_view text)
{
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            // Stopping at a fourth digit also keeps the value from overflowing on a long run of
            // digits.
            if (++digits > 3) return false;
        }
        // A leading zero is refused because some parsers read 010 as octal 8, so the same text
        // could mean two addresses.
        if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0')) return false;
        ++parts;
        text.remove_prefix(digits);
        if (text.empty()) return parts == 4;
        if (text[0] != '.' || parts == 4) return false;
        text.remove_prefix(1);
    }
}

// Looks at the characters only, not at the grammar of an address. The colon is required so that a
// plain hexadecimal word does not pass; a zone such as %eth0 is refused.
bool IsIpv6(std::string_view text)
{
    if (text.size() < 2 || text.find(':') == std::string_view::npos) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
}

std::optional<std::uint16_t> PortOf(std::string_view text)
{
    unsigned value = 0;
    // from_chars takes no sign or space for an unsigned value and reports overflow; it stops at
    // the first other character, so "80x" is caught by comparing the end.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool IsLoopback(const std::string& host, bool ipv6)
{
    return ipv6 ? host == "::1" : host.starts_with("127.");
}

bool IsEveryAddress(const ServeAddress& address)
{
    return address.Ipv6 ? address.Host == "::" : address.Host == "0.0.0.0";
}

}  // namespace

std::optional<ServeAddress> ParseServeAddress(std::string_view text, std::string& error)
{
    ServeAddress address;
    // Without a colon the whole text is the port: "8080" keeps the default host 127.0.0.1.
    std::string_view port = text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        // The port is required here: "[::1]" alone is refused, "[::1]:8080" goes on.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "--serve: \"" + std::string(text) + "\" is not [ADDRESS]:PORT";
            return std::nullopt;
        }
        address.Host = Lower(text.substr(1, close - 1));
        address.Ipv6 = true;
        port = text.substr(close + 2);
        if (!IsIpv6(address.Host)) {
            error = "--serve: \"" + address.Host + "\" is not an IPv6 address";
            return std::nullopt;
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Splitting at the last colon makes an IPv6 address without brackets fail: "::1" leaves
        // ":" as the host, which is no IPv4 address. An empty host, as in ":8080", fails too.
        const std::string host = Lower(text.substr(0, colon));
        port = text.substr(colon + 1);
        if (host == "localhost") {
            address.Host = "127.0.0.1";
        } else if (IsIpv4(host)) {
            address.Host = host;
        } else {
            error = "--serve: \"" + host + "\" is not an IPv4 address, [an IPv6 address] or localhost";
            return std::nullopt;
        }
    }
    const auto number = PortOf(port);
    if (!number) {
        error = "--serve: \"" + std::string(port) + "\" is not a port number (0 to 65535)";
        return std::nullopt;
    }
    address.Port = *number;
    return address;
}

bool IsOwnLoopback(const ServeAddress& address)
{
    return address.Ipv6 ? address.Host == "::1" : address.Host == "127.0.0.1";
}

std::string UrlHost(const std::string& host, bool ipv6, std::uint16_t port)
{
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool HostAllowed(const AccessRules& rules, std::string_view header)
{
    std::string name;
    // Browsers leave the port out of the Host header when it is HTTP's default, so a missing port
    // counts as 80.
    std::string_view port = "80";
    const std::string host = Lower(header);
    bool literal6 = false;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return false;
        name = host.substr(1, close - 1);
        literal6 = true;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return false;
            // The view is taken from the local string, which outlives it; host.substr would give a
            // temporary and leave the view dangling.
            port = std::string_view(host).substr(close + 2);
        }
    } else {
        const std::size_t colon = host.rfind(':');
        name = host.substr(0, colon);
        if (colon != std::string::npos) port = std::string_view(host).substr(colon + 1);
    }
    // A port that does not parse is an empty optional, which equals no number, so it is refused
    // here as well.
    if (PortOf(port) != rules.Port) return false;
    const ServeAddress& served = rules.Address;
    if (literal6) return served.Ipv6 && IsIpv6(name) && (IsEveryAddress(served) || name == served.Host);
    // A server on every address takes any IPv4 literal, also when its own address is the IPv6
    // "::".
    if (IsIpv4(name)) return IsEveryAddress(served) || (!served.Ipv6 && name == served.Host);
    // "localhost." with the root's dot is the same name as "localhost".
    if (name.ends_with('.')) name.pop_back();
    if (name == "localhost") return IsEveryAddress(served) || IsLoopback(served.Host, served.Ipv6);
    // Other names count only on a server on every address; an empty name is refused before an
    // empty entry in the list could match it.
    if (!IsEveryAddress(served) || name.empty()) return false;
    return std::any_of(rules.MachineNames.begin(), rules.MachineNames.end(),
                       [&](const std::string& machine) { return Lower(machine) == name; });
}

bool SameToken(std::string_view given, std::string_view token)
{
    // The lengths are compared up front because the loop runs over the token only: without this,
    // "abc" would pass for the token "ab".
    unsigned char differs = given.size() == token.size() ? 0 : 1;
    // Differences are gathered without an early return, which would let the time taken show how
    // many leading characters were right. A shorter text is read as if filled up with zero bytes.
    for (std::size_t at = 0; at < token.size(); ++at)
        differs |= static_cast<unsigned char>(token[at] ^ (at < given.size() ? given[at] : '\0'));
    return differs == 0;
}

int Judge(const AccessRules& rules, std::string_view method, std::string_view host, std::string_view token)
{
    if (method != "GET") return 405;
    if (!HostAllowed(rules, host)) return 421;
    // An empty token in the rules turns this test off, whatever the request carries.
    if (!rules.Token.empty() && !SameToken(token, rules.Token)) return 403;
    return 0;
}

std::string TokenText(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        // High half first, and always two digits: 0x0F becomes "0f".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace quillon::station
