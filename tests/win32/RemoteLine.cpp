/*
 * Controls the far end of a serial line by talking to a peer over TCP, at an address taken from
 * the environment. A request is one line of text, and its answer is one line that starts with
 * "ok"; any other answer becomes an exception. Ask pairs the two, while the reply-during-write
 * calls split them so that a test can write in between. Answers are matched to requests by order
 * alone. Bytes for the line travel as hex, so a line break among them cannot end a request early.
 */
#include "tests/win32/RemoteLine.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>

namespace quillon::test {

namespace {

std::runtime_error PeerFailure(const std::string& what)
{
    return std::runtime_error("line peer: " + what);
}

}  // namespace

std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, 0xFF would be -1 and index before the table; as unsigned it gives
        // "ff".
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    // Two digits make a byte, so "0d0a" gives two bytes; an odd digit at the end is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

RemoteLine::RemoteLine()
{
    const char* address = std::getenv("QUILLON_LINE_PEER");
    if (address == nullptr) throw PeerFailure("QUILLON_LINE_PEER is not set: run the tests under scripts/wine-run");
    const std::string text = address;
    const std::size_t colon = text.rfind(':');
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(std::stoi(text.substr(colon + 1))));
    inet_pton(AF_INET, text.substr(0, colon).c_str(), &peer.sin_addr);
    const SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connection == INVALID_SOCKET ||
        connect(connection, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // The destructor does not run when the constructor throws, so socket and Winsock are
        // released here.
        if (connection != INVALID_SOCKET) closesocket(connection);
        WSACleanup();
        throw PeerFailure("cannot connect to " + text);
    }
    socket_ = connection;
    const std::string opened = Ask("open");
    // The name ends at the first space and the rest is the terminal; without a space the whole
    // answer is the name.
    const std::size_t space = opened.find(' ');
    name_ = opened.substr(0, space);
    terminal_ = space == std::string::npos ? std::string() : opened.substr(space + 1);
}

RemoteLine::~RemoteLine()
{
    closesocket(static_cast<SOCKET>(socket_));
    WSACleanup();
}

void RemoteLine::Request(const std::string& request)
{
    const std::string line = request + "\n";
    if (send(static_cast<SOCKET>(socket_), line.data(), static_cast<int>(line.size()), 0) !=
        static_cast<int>(line.size()))
        throw PeerFailure("lost while sending \"" + request.substr(0, 40) + "\"");
}

std::string RemoteLine::Answer(const std::string& request)
{
    std::size_t end;
    // TCP keeps no line boundaries: a line may come in pieces, and bytes after it stay in pending_
    // for the next answer.
    while ((end = pending_.find('\n')) == std::string::npos) {
        char buffer[4096];
        const int got = recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
        if (got <= 0) throw PeerFailure("lost while answering \"" + request.substr(0, 40) + "\"");
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string answer = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (answer.rfind("ok", 0) != 0) throw PeerFailure("\"" + request.substr(0, 40) + "\": " + answer);
    // "ok 12" gives "12"; a bare "ok" gives an empty string.
    return answer.size() > 3 ? answer.substr(3) : std::string();
}

std::string RemoteLine::Ask(const std::string& request)
{
    Request(request);
    return Answer(request);
}

void RemoteLine::Send(std::string_view bytes)
{
    Ask("send " + Hex(bytes));
}

std::string RemoteLine::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    // The peer applies the timeout; this side waits for its answer line.
    return FromHex(Ask("receive " + std::to_string(count) + " " + std::to_string(timeout.count())));
}

std::size_t RemoteLine::Drain(std::chrono::milliseconds quiet)
{
    return std::stoul(Ask("drain " + std::to_string(quiet.count())));
}

std::string RemoteLine::Settings()
{
    return Ask("line");
}

void RemoteLine::HangUp(std::chrono::milliseconds after)
{
    Ask(after.count() > 0 ? "hang-up " + std::to_string(after.count()) : std::string("hang-up"));
}

void RemoteLine::StartReplyDuringWrite(std::string_view bytes, std::size_t count)
{
    // The answer stays unread until FinishReplyDuringWrite; an Ask in between would take it as its
    // own.
    Request("reply-during-write " + Hex(bytes) + " " + std::to_string(count));
}

std::size_t RemoteLine::FinishReplyDuringWrite()
{
    // The text passed here only names the request in an error.
    return std::stoul(Answer("reply-during-write"));
}

std::string RemoteLine::MapFile()
{
    return Ask("map-file");
}

std::string RemoteLine::MapMissing()
{
    return Ask("map-missing");
}

void RemoteLine::InterruptThisProgram()
{
    const char* pid = std::getenv("QUILLON_WINE_UNIX_PID");
    if (pid == nullptr) throw PeerFailure("QUILLON_WINE_UNIX_PID is not set: run the tests under scripts/wine-run");
    Ask(std::string("interrupt ") + pid);
}

}  // namespace quillon::test
