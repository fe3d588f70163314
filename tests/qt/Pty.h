#pragma once
// A pseudo-terminal pair for serial port tests: the port under test opens the slave side
// by its path; the test plays the device on the master side. The pair is the simulated
// device's own (opened raw at once, slave kept open by the device's end too, so what
// waits in the line's input queue outlives the port's own openings); this adds the
// blocking sends and timed reads a test needs.
#include <chrono>
#include <string>
#include <string_view>

#include "tests/support/Patience.h"
#include "tools/devsim/PseudoTerminal.h"

namespace quillon::test {

class Pty {
public:
    Pty();  // throws when no pair can be opened

    const std::string& Path() const { return line_.SlavePath(); }
    int SlaveFd() const { return line_.SlaveFd(); }

    // The device sends bytes (all of them, waiting while the line is full).
    void Send(std::string_view bytes);
    // Bytes the tool wrote, read until count have come or the time is up.
    std::string Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(kPatienceMs));
    // The device goes away.
    void HangUp() { line_.HangUp(); }

private:
    devsim::PseudoTerminal line_;
};

}  // namespace quillon::test
