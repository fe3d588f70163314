#pragma once
// The device's end of a serial line, which a test plays while the port under test holds
// the tool's end: a pseudo-terminal on Linux (PtyLine), the same under Wine reached through
// the tests' Linux peer (tests/win32/RemoteLine). The port contract's cases
// (tests/contract/) drive every platform's port through it.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillon::test {

class DeviceLine {
public:
    virtual ~DeviceLine() = default;

    // The name the port under test opens: the terminal's path, or the COM port it is
    // mapped to.
    virtual const std::string& Name() const = 0;

    // The device sends the bytes (all of them, waiting while the line is full).
    virtual void Send(std::string_view bytes) = 0;
    // The bytes the tool wrote, until count have come or the time is up.
    virtual std::string Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) = 0;
    // Reads what the tool writes until it has been quiet for `quiet`; how many bytes came.
    virtual std::size_t Drain(std::chrono::milliseconds quiet) = 0;
    // The terminal's settings as the tool left them:
    // "rate=115200 csize=8 parity=0 stopbits=1 rtscts=0 xonxoff=0 raw=1".
    virtual std::string Settings() = 0;
    // The device goes away: at once, or after `after` (the call returns at once).
    virtual void HangUp(std::chrono::milliseconds after = std::chrono::milliseconds(0)) = 0;
    // Sends the bytes, waits 100 ms, then reads `count` bytes: the device answers while
    // the tool's long write waits for the line, and catches up afterwards. Asked before
    // the write; FinishReplyDuringWrite returns how many bytes the device read.
    virtual void StartReplyDuringWrite(std::string_view bytes, std::size_t count) = 0;
    virtual std::size_t FinishReplyDuringWrite() = 0;
};

}  // namespace quillon::test
