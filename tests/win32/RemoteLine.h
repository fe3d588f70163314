#pragma once
// The Windows test program's hold on the device's end of a line: a pseudo-terminal on the
// Linux side, served by the tests' peer (tests/win32/line_peer.py, whose address is in
// QUILLON_LINE_PEER), which Wine shows this program as a COM port. The peer does what
// the test asks, over a connection of the line's own; the port under test opens the COM
// port by its name, and the test plays the device through this object.
//
// So the test and its assertions stay in one Windows process, and what only Linux can do
// (open a pseudo-terminal, read its settings, hang it up, send a signal) is the peer's.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/DeviceLine.h"

namespace quillon::test {

class RemoteLine : public DeviceLine {
public:
    // A new line mapped to a free COM port. Throws when the peer cannot be reached.
    RemoteLine();
    // Gives the line and its COM ports back.
    ~RemoteLine() override;
    RemoteLine(const RemoteLine&) = delete;
    RemoteLine& operator=(const RemoteLine&) = delete;

    // The COM port the line is mapped to ("COM57") and its terminal on Linux.
    const std::string& Name() const override { return name_; }
    const std::string& TerminalPath() const { return terminal_; }

    // The device sends the bytes (all of them, waiting while the line is full).
    void Send(std::string_view bytes) override;
    // The bytes the tool wrote, until count have come or the time is up.
    std::string Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) override;
    // Reads what the tool writes until it has been quiet for `quiet`; how many bytes came.
    std::size_t Drain(std::chrono::milliseconds quiet) override;
    // The terminal's settings as the tool left them: "rate=115200 csize=8 parity=0 ...".
    std::string Settings() override;
    // The device goes away: at once, or after `after` (the call returns at once).
    void HangUp(std::chrono::milliseconds after = std::chrono::milliseconds(0)) override;
    // Sends the bytes, waits 100 ms, then reads `count` bytes: the device answers while
    // the tool's long write waits for the line, and catches up afterwards. Asked before
    // the write; FinishReplyDuringWrite returns how many bytes the device read.
    void StartReplyDuringWrite(std::string_view bytes, std::size_t count) override;
    std::size_t FinishReplyDuringWrite() override;

    // Further COM ports on this connection: one mapped to an ordinary file (no terminal),
    // one mapped to a path that does not exist.
    std::string MapFile();
    std::string MapMissing();
    // SIGINT to this program's own Linux process, which Wine turns into Ctrl-C.
    void InterruptThisProgram();

private:
    std::string Ask(const std::string& request);
    void Request(const std::string& request);
    std::string Answer(const std::string& request);

    std::uintptr_t socket_;
    std::string pending_;  // received after the last answer
    std::string name_;
    std::string terminal_;
};

// Hexadecimal text of bytes and back, as the peer speaks it.
std::string Hex(std::string_view bytes);
std::string FromHex(std::string_view hex);

}  // namespace quillon::test
