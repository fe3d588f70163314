#pragma once
// A serial port on another machine, named as a network address: tcp://HOST:PORT serves
// the port's bytes raw (the line settings are the server's), rfc2217://HOST:PORT serves
// it as telnet with the serial-port control option, so the line settings travel with it.
// An IPv6 literal stands in brackets: rfc2217://[::1]:4000.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

enum class NetworkPortKind { Raw, Rfc2217 };

struct NetworkPortName {
    NetworkPortKind Kind = NetworkPortKind::Raw;
    std::string Host;  // without brackets: 127.0.0.1, ::1, station-4.local
    std::uint16_t Port = 0;
};

// Whether the text starts with tcp:// or rfc2217:// (letter case ignored): a name the
// platform serves over the network, never a device path.
bool IsNetworkPortText(std::string_view text);

// Nothing when the text is no network name; otherwise the name, or (with nothing) the
// reason it cannot be read in `error`.
std::optional<NetworkPortName> ParseNetworkPortName(std::string_view text, std::string& error);

// "127.0.0.1:4000", "[::1]:4000": the address as the user wrote it, for messages.
std::string HostAndPort(const NetworkPortName& name);

}  // namespace quillon
