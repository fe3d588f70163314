#pragma once
// A pseudo-terminal pair for serial port tests: the port under test opens the slave side
// by its path; the test plays the device on the master side. The test also keeps the
// slave open, so what waits in the line's input queue outlives the port's own openings.
#include <chrono>
#include <string>
#include <string_view>

namespace quillon::test {

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& Path() const { return path_; }
    int SlaveFd() const { return slave_; }

    // The device sends bytes (all of them, waiting while the line is full).
    void Send(std::string_view bytes);
    // Bytes the tool wrote, read until count have come or the time is up.
    std::string Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The device goes away.
    void HangUp();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace quillon::test
