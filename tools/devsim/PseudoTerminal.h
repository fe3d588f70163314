#pragma once
// The device's end of the line: the master side of a pseudo-terminal. The slave side is
// what the tool opens; the simulator keeps a descriptor of its own on it, so the tool
// can close and reopen the port without the master seeing a hang-up.
#include <string>

namespace quillon::devsim {

class PseudoTerminal {
public:
    // Opens the pair and puts the slave in raw mode; the master does not block. On
    // failure IsOpen() is false and Error() says why.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return master_ >= 0; }
    const std::string& Error() const { return error_; }
    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }
    // The device's own descriptor of the slave: the line's settings can be read through it.
    int SlaveFd() const { return slave_; }

    // The rate the slave's owner set, in bit/s; 0 when it cannot be read.
    unsigned LineRate() const;
    // Bytes written to the slave's input queue that its reader has not taken yet.
    int UnreadBySlave() const;
    // The line goes away: the tool's reads end.
    void HangUp();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string error_;
};

}  // namespace quillon::devsim
