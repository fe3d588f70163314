/*
 * Reads a network port name into a kind, a host and a port, and writes host and port back as text.
 * Parsing picks the scheme, splits the remainder along a bracketed or a plain path, and then
 * checks the port the same way for both. A refused name leaves its reason in `error`, while text
 * with neither scheme leaves it empty, which lets a caller tell the two apart.
 */
#include "platform/NetworkPortName.h"

#include <algorithm>
#include <cctype>

namespace quillon {

namespace {

constexpr std::string_view kRawScheme = "tcp://";
constexpr std::string_view kRfc2217Scheme = "rfc2217://";

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The casts are needed because std::tolower is undefined for negative char values other than
    // EOF.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<std::uint16_t> PortNumber(std::string_view digits)
{
    // Five digits keep the value below 100,000, so it cannot overflow. Leading zeros count towards
    // the length: "04000" is 4000, but "004000" is refused.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool PlainHostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

}  // namespace

bool IsNetworkPortText(std::string_view text)
{
    return StartsWithNoCase(text, kRawScheme) || StartsWithNoCase(text, kRfc2217Scheme);
}

std::optional<NetworkPortName> ParseNetworkPortName(std::string_view text, std::string& error)
{
    error.clear();
    if (!IsNetworkPortText(text)) return std::nullopt;
    NetworkPortName name;
    name.Kind = StartsWithNoCase(text, kRawScheme) ? NetworkPortKind::Raw : NetworkPortKind::Rfc2217;
    const std::string_view scheme = name.Kind == NetworkPortKind::Raw ? kRawScheme : kRfc2217Scheme;
    const std::string_view address = text.substr(scheme.size());
    const std::string form = std::string(scheme) + "HOST:PORT";
    auto refuse = [&](const std::string& why) -> std::optional<NetworkPortName> {
        error = "\"" + std::string(text) + "\" is not " + form + ": " + why;
        return std::nullopt;
    };

    std::string_view host;
    std::string_view rest;
    if (!address.empty() && address.front() == '[') {
        // An IPv6 literal: its colons are the reason for the brackets.
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos) return refuse("the \"[\" before an IPv6 address has no \"]\"");
        // For "[::1]:4000" the bracket closes at index 4, so the host is "::1" and the rest is
        // ":4000".
        host = address.substr(1, close - 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return refuse("an IPv6 address in brackets holds hexadecimal digits, colons and dots");
        rest = address.substr(close + 1);
    } else {
        const std::size_t colon = address.find(':');
        // With two colons and no brackets, the port could not be told from the last group of the
        // address.
        if (colon != std::string_view::npos && address.find(':', colon + 1) != std::string_view::npos)
            return refuse("an IPv6 address goes in brackets: [::1]");
        host = address.substr(0, colon);
        // The rest keeps its colon, as on the bracketed path, so one check below serves both and
        // also refuses "[::1]4000".
        rest = colon == std::string_view::npos ? std::string_view() : address.substr(colon);
        if (host.empty()) return refuse("the host is missing");
        if (!std::all_of(host.begin(), host.end(), PlainHostCharacter))
            return refuse("a host name holds letters, digits, dots and hyphens");
    }
    if (rest.empty() || rest.front() != ':') return refuse("the port number is missing");
    const std::optional<std::uint16_t> port = PortNumber(rest.substr(1));
    if (!port) return refuse("the port is a number from 1 to 65535");
    name.Host = std::string(host);
    name.Port = *port;
    return name;
}

std::string HostAndPort(const NetworkPortName& name)
{
    // A parsed host contains a colon only if it came in brackets, so they are put back here.
    const bool v6 = name.Host.find(':') != std::string::npos;
    return (v6 ? "[" + name.Host + "]" : name.Host) + ":" + std::to_string(name.Port);
}

}  // namespace quillon
