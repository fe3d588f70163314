#pragma once
// The runs of one quillon-flash command: one run on the given platform, or with --gang
// one run per port side by side, each on a platform of its own that lists only its port.
// Tells the console about each run and calls `finished` once, with the exit status, when
// every run has ended.
#include <functional>
#include <memory>
#include <vector>

#include "tools/flash/ConsoleReport.h"
#include "tools/flash/UpgradeRun.h"

namespace quillon {

class FlashSession : public RunEvents {
public:
    // machines: one platform per run, in port order.
    FlashSession(std::vector<Platform*> machines, const RunSettings& settings, ConsoleReport& report,
                 UpgradeRun::Clock clock, std::function<void(int)> finished);
    ~FlashSession() override;

    void Start();
    bool Finished() const { return finished_; }
    // 0 when every run succeeded, otherwise the status of the first failure in port order.
    int ExitStatus() const;
    const std::vector<std::unique_ptr<UpgradeRun>>& Runs() const { return runs_; }

    void Status(const UpgradeRun& run, const std::string& text) override { report_.Status(run, text); }
    void Detail(const UpgradeRun& run, const std::string& text) override { report_.Detail(run, text); }
    void PageSent(const UpgradeRun& run) override { report_.PageSent(run); }
    void Ended(const UpgradeRun& run) override;

private:
    ConsoleReport& report_;
    std::function<void(int)> finishedCallback_;
    std::vector<std::unique_ptr<UpgradeRun>> runs_;
    bool finished_ = false;
};

}  // namespace quillon
