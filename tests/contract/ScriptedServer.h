#pragma once
// One connection's far end for the network port's cases: accepts on a loopback port of
// its own and runs a script in a thread (the port's opening and writes block, as a serial
// port's do). What it received stays readable after the script ends. On POSIX sockets or
// Winsock, whichever the test program's system has.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quillon::test {

// A loopback port nobody listens on.
std::uint16_t UnusedLoopbackPort();

class ScriptedServer {
public:
    class Peer {
    public:
        explicit Peer(std::uintptr_t socket) : socket_(socket) {}
        void Send(const std::string& bytes);
        // Reads until the bytes received hold `needle`; false after the time-out or at the end of the stream.
        bool WaitFor(const std::string& needle, int timeoutMs = 5000);
        // Whether the client has ended the stream (nothing is read).
        bool Ended();
        std::string received;

    private:
        std::uintptr_t socket_;
    };

    // accept: false to leave the connection waiting in the backlog, never answered.
    explicit ScriptedServer(std::function<void(Peer&)> script, bool accept = true);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Name(const char* scheme) const { return std::string(scheme) + Address(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Everything received, once the script has ended.
    std::string Received();

private:
    std::uintptr_t listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

}  // namespace quillon::test
