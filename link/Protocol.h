#pragma once
// Every byte that crosses the serial line between the tool and the device's boot
// software. The tool writes a message; the device answers with a short line ended by a
// carriage return. Only page frames wait for an answer.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillon::protocol {

// Line settings (applied by the serial port): 115200 bit/s unless the command line
// names a slower rate; 8 data bits, no parity, 1 stop bit, no flow control, DTR and RTS
// held off. A write may take 1000 ms plus 100 ms per byte.

struct RateArgument {
    std::string_view Text;
    unsigned BaudRate;
};
// The only rates the command line can choose; an argument must equal the text exactly.
inline constexpr std::array<RateArgument, 7> kRateArguments{{
    {"1200", 1200},
    {"2400", 2400},
    {"4800", 4800},
    {"9600", 9600},
    {"19200", 19200},
    {"38400", 38400},
    {"57600", 57600},
}};
std::optional<unsigned> RateOfArgument(std::string_view argument);

// Commands: four bytes each, nothing after the "Y".
inline constexpr std::string_view kProbeCommand = "X11Y";    // asks for the identity reply
inline constexpr std::string_view kPrepareCommand = "X44Y";  // before the first page
inline constexpr std::string_view kFinishCommand = "X99Y";   // after the last page

// Page geometry: 256 data bytes behind a 4-byte header (page address, 16-bit sum of the
// data), sent as hexadecimal text, two characters a byte: 520 characters.
inline constexpr std::size_t kPageDataLength = 256;
inline constexpr std::size_t kPageHeaderLength = 4;
inline constexpr std::size_t kPageTextLength = 2 * (kPageHeaderLength + kPageDataLength);
static_assert(kPageTextLength == 520);

// Page frame: "X", the 520 characters of the page text, "Y"; written as three writes.
inline constexpr char kFrameStart = 'X';
inline constexpr char kFrameEnd = 'Y';
inline constexpr std::size_t kPageFrameLength = kPageTextLength + 2;

// Reply lines: ended by a carriage return, acted on when 1 or 9 characters long; the
// first character decides.
inline constexpr char kReplyEnd = '\r';
inline constexpr char kLineFeed = '\n';  // some devices send it after the CR; it is no part of a reply
inline constexpr std::size_t kShortReplyLength = 1;
inline constexpr std::size_t kIdentityReplyLength = 9;
inline constexpr char kReplyPageWritten = '.';
inline constexpr char kReplyError = ':';
inline constexpr char kReplyIdentity = '<';
inline constexpr char kReplyReady = '>';
inline constexpr char kReplyProgramFlash = 'A';
inline constexpr char kReplyNotProgrammed = 'N';
// Characters 5 to 8 of the identity reply (the "<" being 1) are the boot software version.
inline constexpr std::size_t kVersionFirst = 4;  // from 0
inline constexpr std::size_t kVersionLength = 4;

}  // namespace quillon::protocol
