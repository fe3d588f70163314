#pragma once
// The runs of one quillon-flash command: one run on the given platform, or with --gang
// one run per port side by side, each on a platform of its own that lists only its port.
// With --repeat each port starts again after each result, with a fresh instance of the
// logic, until interrupted. Tells the console about each run and calls `finished` once,
// with the exit status, when the command is over.
#include <functional>
#include <memory>
#include <vector>

#include "flash/ConsoleReport.h"
#include "flash/UpgradeRun.h"

namespace quillon {

class FlashSession : public RunEvents {
public:
    // machines: one platform per port slot, in port order.
    FlashSession(std::vector<Platform*> machines, const RunSettings& settings, ConsoleReport& report,
                 UpgradeRun::Clock clock, std::function<void(int)> finished, bool repeat = false);
    ~FlashSession() override;
    FlashSession(const FlashSession&) = delete;
    FlashSession& operator=(const FlashSession&) = delete;

    void Start();
    // SIGINT or SIGTERM: the runs stop where they are (their ports are closed without the
    // finish command); with --repeat the summary is printed.
    void Interrupt();

    bool Finished() const { return finished_; }
    // 0 when every run succeeded, otherwise the status of the first failure in port order;
    // with --repeat, 0 unless a device failed.
    int ExitStatus() const;
    std::size_t DevicesDone() const { return done_; }
    std::size_t DevicesFailed() const { return failed_; }

    void Status(const UpgradeRun& run, const std::string& text) override { report_.Status(run, text); }
    void Detail(const UpgradeRun& run, const std::string& text) override { report_.Detail(run, text); }
    void PageSent(const UpgradeRun& run) override { report_.PageSent(run); }
    void Ended(const UpgradeRun& run) override;

private:
    // A port's runs, one after another.
    struct Slot {
        Platform* Machine;
        std::unique_ptr<UpgradeRun> Run;
        std::unique_ptr<Timer> Next;  // starts the next run, out of the handler that ended the last
        bool Over = false;            // no run will follow
    };
    void StartRun(Slot& slot);
    void Finish(int status);

    RunSettings settings_;
    ConsoleReport& report_;
    UpgradeRun::Clock clock_;
    std::function<void(int)> finishedCallback_;
    bool repeat_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    bool finished_ = false;
    bool interrupting_ = false;
};

}  // namespace quillon
