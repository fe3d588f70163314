#include "flash/WireTrace.h"

#include <cstdio>

#include "link/Protocol.h"

namespace quillon {

namespace {
// A page's header in its text: page address and data sum, two hex digits a byte.
constexpr std::size_t kPageHeaderCharacters = 2 * kPageHeaderSize;
}  // namespace

// start_ is read through clock_, as the parameter has been moved from, so clock_ must stay
// declared before start_.
WireTrace::WireTrace(std::ostream& out, Clock clock, bool full)
    : out_(out), clock_(std::move(clock)), start_(clock_()), full_(full)
{
}

std::string WireTrace::Quoted(std::string_view bytes)
{
    std::string text = "\"";
    for (char c : bytes) {
        // Unsigned, so that 0xFF prints as \xFF, not sign-extended to \xFFFFFFFF where char is
        // signed.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '"' || c == '\\') {
            // Escaped so that a quote in the data does not look like the closing one.
            text += '\\';
            text += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

void WireTrace::Sent(const std::string& port, std::string_view bytes)
{
    std::string what = "> " + std::to_string(bytes.size()) + " ";
    // The logic writes a page's text on its own, between the frame's "X" and "Y".
    if (!full_ && bytes.size() == kPageTextSize)
        what += Quoted(bytes.substr(0, kPageHeaderCharacters)) + " page header, " +
                std::to_string(kPageTextSize - kPageHeaderCharacters) + " characters of data left out";
    else
        what += Quoted(bytes);
    Line(port, what);
}

void WireTrace::Received(const std::string& port, std::string_view bytes)
{
    Line(port, "< " + std::to_string(bytes.size()) + " " + Quoted(bytes));
}

void WireTrace::Event(const std::string& port, const std::string& text)
{
    Line(port, "# " + text);
}

void WireTrace::Line(const std::string& port, const std::string& what)
{
    char time[32];
    std::snprintf(time, sizeof time, "%10.1f", (clock_() - start_) * 1000.0);
    const std::string line = std::string(time) + ' ' + port + ' ' + what;
    out_ << line << '\n';
    if (LineWritten) LineWritten(port, line);
}

}  // namespace quillon
