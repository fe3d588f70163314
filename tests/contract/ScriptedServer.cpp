/*
 * Plays the far end of one loopback TCP connection for a test. The constructor opens the listener
 * on the caller's thread, then a worker thread accepts one client, hands it to the script as a
 * Peer and copies out what the Peer gathered. Received() and the destructor both join that worker,
 * and the join is what lets received_ be read without a lock.
 */
#include "tests/contract/ScriptedServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quillon::test {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
int PollOne(Socket socket, int timeoutMs)
{
    WSAPOLLFD watched{socket, POLLRDNORM, 0};
    return WSAPoll(&watched, 1, timeoutMs);
}
void CloseSocket(Socket socket)
{
    closesocket(socket);
}
// Winsock for as long as the program runs the cases.
struct Winsock {
    Winsock()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
const Winsock kWinsock;
using Length = int;
#else
using Socket = int;
int PollOne(Socket socket, int timeoutMs)
{
    pollfd watched{socket, POLLIN, 0};
    return poll(&watched, 1, timeoutMs);
}
void CloseSocket(Socket socket)
{
    close(socket);
}
using Length = socklen_t;
#endif

// A loopback socket bound and listening on a port of its own.
Socket Listener(std::uint16_t& port)
{
    const Socket listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length length = sizeof address;
    // The port in address is still zero here, so the system picks a free one; getsockname reads it
    // back for the caller.
    bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

}  // namespace

std::uint16_t UnusedLoopbackPort()
{
    std::uint16_t port = 0;
    CloseSocket(Listener(port));
    return port;
}

void ScriptedServer::Peer::Send(const std::string& bytes)
{
    (void)!send(static_cast<Socket>(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
}

bool ScriptedServer::Peer::WaitFor(const std::string& needle, int timeoutMs)
{
    // Searches all bytes so far, so a needle split over two reads is found and one already
    // received matches at once. Each pass counts as 10 ms: 5000 allows 500 passes.
    for (int waited = 0; received.find(needle) == std::string::npos; waited += 10) {
        if (waited >= timeoutMs) return false;
        if (PollOne(static_cast<Socket>(socket_), 10) <= 0) continue;
        char buffer[4096];
        const auto got = recv(static_cast<Socket>(socket_), buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool ScriptedServer::Peer::Ended()
{
    if (PollOne(static_cast<Socket>(socket_), 0) <= 0) return false;
    char byte;
    // Readable with nothing to read means the end; peeking leaves a waiting byte for WaitFor.
    return recv(static_cast<Socket>(socket_), &byte, 1, MSG_PEEK) <= 0;
}

ScriptedServer::ScriptedServer(std::function<void(Peer&)> script, bool accept)
{
    listener_ = static_cast<std::uintptr_t>(Listener(port_));
    if (!accept) return;
    thread_ = std::thread([this, script = std::move(script)] {
        // Bounded, so that joining does not hang when no client connects.
        if (PollOne(static_cast<Socket>(listener_), 5000) != 1) return;
        const Socket connection = ::accept(static_cast<Socket>(listener_), nullptr, nullptr);
        Peer peer(static_cast<std::uintptr_t>(connection));
        script(peer);
        CloseSocket(connection);
        received_ = peer.received;
    });
}

ScriptedServer::~ScriptedServer()
{
    // Joined before closing, since the worker still uses the listener.
    if (thread_.joinable()) thread_.join();
    CloseSocket(static_cast<Socket>(listener_));
}

std::string ScriptedServer::Received()
{
    if (thread_.joinable()) thread_.join();
    return received_;
}

}  // namespace quillon::test
