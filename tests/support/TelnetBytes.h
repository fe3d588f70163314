#pragma once
// Bytes on a telnet connection as the tests write them: a byte string from numbers, and
// the telnet commands and the serial-port control option (RFC 854, RFC 2217) by name.
#include <initializer_list>
#include <string>

namespace quillon::test {

inline std::string Bytes(std::initializer_list<int> bytes)
{
    std::string text;
    for (int byte : bytes) text += static_cast<char>(byte);
    return text;
}

inline constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, COM = 44;

}  // namespace quillon::test
