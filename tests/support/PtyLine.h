#pragma once
// A pseudo-terminal pair for serial port tests on Linux: the port under test opens the
// slave side by its path; the test plays the device on the master side. The pair is the
// simulated device's own (opened raw at once, slave kept open by the device's end too, so
// what waits in the line's input queue outlives the port's own openings); this adds the
// blocking sends, timed reads and the rest of a device's end (tests/support/DeviceLine.h).
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/DeviceLine.h"
#include "tests/support/Patience.h"
#include "tools/devsim/PseudoTerminal.h"

namespace quillon::test {

class PtyLine : public DeviceLine {
public:
    PtyLine();  // throws when no pair can be opened
    ~PtyLine() override;

    const std::string& Path() const { return line_.SlavePath(); }
    const std::string& Name() const override { return line_.SlavePath(); }
    int SlaveFd() const { return line_.SlaveFd(); }

    void Send(std::string_view bytes) override;
    std::string Receive(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(kPatienceMs)) override;
    std::size_t Drain(std::chrono::milliseconds quiet) override;
    std::string Settings() override;
    void HangUp(std::chrono::milliseconds after = std::chrono::milliseconds(0)) override;
    void StartReplyDuringWrite(std::string_view bytes, std::size_t count) override;
    std::size_t FinishReplyDuringWrite() override;

private:
    devsim::PseudoTerminal line_;
    std::thread helper_;  // a hang-up to come, or a reply during a write
    std::size_t helperRead_ = 0;
};

}  // namespace quillon::test
