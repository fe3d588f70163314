#pragma once
// Every byte that crosses the serial line between the tool and the device's boot
// software. The tool writes a message; the device answers with a short line ended by a
// carriage return. Only page frames wait for an answer.
#include <cstddef>
#include <string_view>

#include "image/PageGeometry.h"

namespace quillon::protocol {

// Line settings (applied by the serial port): 115200 bit/s unless the command line
// names a slower rate; 8 data bits, no parity, 1 stop bit, no flow control, DTR and RTS
// held off. A write may take 1000 ms plus 100 ms per byte.

// Commands: four bytes each, nothing after the "Y".
inline constexpr std::string_view kProbeCommand = "X11Y";    // asks for the identity reply
inline constexpr std::string_view kPrepareCommand = "X44Y";  // before the first page
inline constexpr std::string_view kFinishCommand = "X99Y";   // after the last page

// Page frame: "X", the 520 characters of the page text, "Y"; written as three writes.
inline constexpr char kFrameStart = 'X';
inline constexpr char kFrameEnd = 'Y';
inline constexpr std::size_t kPageFrameLength = kPageTextSize + 2;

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
// What a reply line asks of the tool, decided by its first character.
enum class ReplyKind {
    PageWritten,    // "." the page is written: the next may come
    Error,          // ":" the device refused the page
    Identity,       // "<" the boot software answers the probe
    Ready,          // ">"
    ProgramFlash,   // "A"
    NotProgrammed,  // "N" the page was NOT programmed; the next may come all the same
    NotUnderstood,  // anything else: the same page goes again
};
ReplyKind KindOfReply(char first);

// Characters 5 to 8 of the identity reply (the "<" being 1) are the boot software version.
inline constexpr std::size_t kVersionFirst = 4;  // from 0
inline constexpr std::size_t kVersionLength = 4;

}  // namespace quillon::protocol
