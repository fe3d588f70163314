#pragma once
// HTTP requests as a test writes them, byte for byte, over a plain socket to an IPv4
// address: so that a request may hold what no client library would send (another Host, a
// path with "..", an unfinished request). Plain POSIX; every wait has a time-out.
#include <string>

#include "tests/support/Patience.h"

namespace quillon::test {

struct HttpReply {
    int Status = 0;  // 0: no answer
    std::string Head;
    std::string Body;
};

// A socket connected to address:port (non-blocking, still connecting, when asked), or -1.
int ConnectTo(const std::string& address, int port, bool nonBlocking = false);

// What arrives on the socket until the other side closes it or `limitMs` pass.
std::string ReadToEnd(int fd, int limitMs = kPatienceMs);

// The request as given on a connection of its own, and the reply read to its end.
HttpReply AskHttp(const std::string& address, int port, const std::string& request);

// "METHOD TARGET HTTP/1.1", the Host header and "Connection: close".
std::string HttpRequest(const std::string& method, const std::string& target, const std::string& host);

}  // namespace quillon::test
