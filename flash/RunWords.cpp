/*
 * Words the parts of messages about a run: pages, port faults, boot software versions and
 * durations. The functions return fragments without a final full stop, so callers can join them
 * into sentences, and Capitalized fits one for the start.
 */
#include "flash/RunWords.h"

#include <cerrno>
#include <cstdio>

#include "image/HexText.h"
#include "image/PageGeometry.h"

namespace quillon {

// The page address counts pages, so it is multiplied by the page size to show a byte address; 64
// bits keep the product from overflowing.
std::string PageWords(std::uint32_t page, std::uint32_t pages, std::uint16_t pageAddress)
{
    return "page " + std::to_string(page) + " of " + std::to_string(pages) + " (address 0x" +
           FormatHex(std::uint64_t{pageAddress} * kPageDataSize, 4) + ")";
}

std::string PortFaultWords(const PortFault& fault, const std::string& where)
{
    const std::string& port = fault.Port;
    std::string said;
    switch (fault.Operation) {
    // Returns early, without `where` or the system's explanation, because this sentence is already
    // complete.
    case PortOperation::Open:
        // The system refuses the terminal settings of what is no terminal.
        if (fault.ErrorCode == ENOTTY) return port + " is not a serial port: it is no terminal device";
        said = "cannot open " + port;
        break;
    case PortOperation::Settings:
        said = "cannot apply the line settings to " + port;
        break;
    case PortOperation::Write:
        said = "writing to " + port + " failed";
        break;
    case PortOperation::InputCount:
        said = "asking " + port + " for the bytes received failed";
        break;
    case PortOperation::Read:
        said = "reading from " + port + " failed";
        break;
    case PortOperation::List:
        said = "cannot read the list of serial ports";
        break;
    }
    said += where;
    if (!fault.Explanation.empty()) said += ": " + fault.Explanation;
    return said;
}

std::string BootWords(const std::string& version)
{
    return version.empty() ? "boot software of unknown version" : "boot software " + version;
}

// %g drops trailing zeros: 0.5 gives "0.5 s" and 2.0 gives "2 s".
std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

std::string Capitalized(std::string text)
{
    // Changes only ASCII a to z, whatever the locale, so a text starting with a digit or a UTF-8
    // sequence stays intact.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace quillon
