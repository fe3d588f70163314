#pragma once
// --trace FILE: every byte that crosses a port, a line per write or read, with the time
// in milliseconds since the command started, the port and the direction ("<" from the
// device, ">" to it); the opening and closing of the port and what the port noted
// (a setting a server did not acknowledge) as lines starting with "#". A page's text is
// shown as its header (page address and data sum) and its length, unless the trace is
// full. Bytes outside printable ASCII are written as \r, \n or \xHH.
//      12.3 rfc2217://127.0.0.1:4000 # open
//    1003.9 rfc2217://127.0.0.1:4000 > 4 "X11Y"
//    1005.2 rfc2217://127.0.0.1:4000 < 10 "<QBL1.07R\r"
//    3006.0 rfc2217://127.0.0.1:4000 > 520 "00001F2C" page header, 512 characters of data left out
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace quillon {

class WireTrace {
public:
    using Clock = std::function<double()>;  // seconds on a steady clock

    // The times count from the clock's reading now.
    WireTrace(std::ostream& out, Clock clock, bool full);

    void Sent(const std::string& port, std::string_view bytes);
    void Received(const std::string& port, std::string_view bytes);
    void Event(const std::string& port, const std::string& text);

    // The bytes as the trace shows them, quoted.
    static std::string Quoted(std::string_view bytes);

    // Told each line as it is written, with its port (the station's page keeps each
    // run's lines with its record). None: nobody.
    std::function<void(const std::string& port, const std::string& line)> LineWritten;

private:
    void Line(const std::string& port, const std::string& what);

    std::ostream& out_;
    Clock clock_;
    double start_;
    bool full_;
};

}  // namespace quillon
