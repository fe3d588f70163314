/*
 * Sends one HTTP request over a fresh IPv4 connection and splits what comes back into status, head
 * and body. AskHttp connects through ConnectTo, writes the text unchanged and lets ReadToEnd
 * collect bytes until the server closes. A request that does not ask for closing, as those of
 * HttpRequest do, may therefore wait out the whole limit.
 */
#include "tests/support/PlainHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <regex>

#include "tests/support/ChildProcess.h"

namespace quillon::test {

int ConnectTo(const std::string& address, int port, bool nonBlocking)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    // A non-blocking connect reports EINPROGRESS while it is still under way, which counts as
    // success here.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && !(nonBlocking && errno == EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string ReadToEnd(int fd, int limitMs)
{
    std::string received;
    const long long deadline = MonotonicMs() + limitMs;
    while (MonotonicMs() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Each pass waits only for the time left: 400 ms into a limit of 1000, poll gets 600.
        if (poll(&ready, 1, static_cast<int>(deadline - MonotonicMs())) <= 0) break;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

HttpReply AskHttp(const std::string& address, int port, const std::string& request)
{
    HttpReply reply;
    const int fd = ConnectTo(address, port);
    if (fd < 0) return reply;
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return reply;
    }
    const std::string received = ReadToEnd(fd);
    close(fd);
    const std::size_t headEnd = received.find("\r\n\r\n");
    // Without a blank line headEnd is npos, so everything received becomes the head and the body
    // stays empty.
    reply.Head = received.substr(0, headEnd);
    if (headEnd != std::string::npos) reply.Body = received.substr(headEnd + 4);
    std::smatch status;
    if (std::regex_search(reply.Head, status, std::regex(R"(^HTTP/1\.1 (\d{3}))"))) reply.Status = std::stoi(status[1]);
    return reply;
}

std::string HttpRequest(const std::string& method, const std::string& target, const std::string& host)
{
    return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

}  // namespace quillon::test
