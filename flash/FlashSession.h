#pragma once
// The runs of one quillon-flash command: one run on the given platform, or with --gang
// one run per port side by side, each on a platform of its own that lists only its port.
// With --repeat each port is a station: after a device's result it watches that device's
// port until the device is gone (its port gone or made anew, or its probe unanswered),
// probing it alone on a fresh instance of the logic each time, then searches for the next
// with a fresh instance of the logic, until interrupted: a board left on the fixture after
// a failure is never taken for a new one. With --attempts a device whose upgrade failed for
// a reason that may pass is upgraded again from the probe, on its port, before its result
// counts. With --log each device's record (each attempt's) is on the disk before the next
// run starts; a log that cannot be written stops the station from taking more devices.
// Tells the console about each run and calls `finished` once, with the exit status, when
// the command is over.
#include <functional>
#include <memory>
#include <vector>

#include "flash/ConsoleReport.h"
#include "flash/RunRecord.h"
#include "flash/StationTotals.h"
#include "flash/UpgradeRun.h"

namespace quillon {

// Told of the session beside the console (the station's page): each run of a slot as it
// goes (a station's watch for its last board is not told), which slot it is on, and when
// a slot waits for its board to be taken away.
class SessionWatcher : public RunObserver {
public:
    virtual void Follow(const UpgradeRun& run, std::size_t order) = 0;
    virtual void AwaitRemoval(std::size_t order, const std::string& port) = 0;
};

class StationLog;

// What the command keeps of its devices (--log).
struct StationKeeping {
    StationLog* Log = nullptr;  // none: nothing is kept
    // The record of a run as --json prints it: what the log keeps of it.
    std::function<RunRecord(const RunResult&)> Record;
    StationTotals Before;  // the devices the log told of when the station started
};

class FlashSession : public RunObserver {
public:
    // machines: one platform per port slot, in port order.
    FlashSession(std::vector<Platform*> machines, const RunSettings& settings, ConsoleReport& report,
                 UpgradeRun::Clock clock, std::function<void(int)> finished, bool repeat = false,
                 StationKeeping keeping = {});
    ~FlashSession() override;
    FlashSession(const FlashSession&) = delete;
    FlashSession& operator=(const FlashSession&) = delete;

    // The watcher is told from now on (none: null); it outlives the session.
    void Watch(SessionWatcher* watcher) { watcher_ = watcher; }

    void Start();
    // SIGINT or SIGTERM: the runs stop where they are (their ports are closed without the
    // finish command); with --repeat a station's search or watch just stops, an upgrade
    // under way counts as interrupted, and the summary is printed.
    void Interrupt();

    bool Finished() const { return finished_; }
    // 0 when every run succeeded, otherwise the status of the first failure in port order;
    // with --repeat, 1 when a device failed, else 130 when an upgrade was interrupted, else 0;
    // 9 whenever the log could not be written.
    int ExitStatus() const;

    // The events of a slot's run go to the console; those of a station's watch do not.
    void Search(const UpgradeRun& run, const SearchStep& step) override;
    void Found(const UpgradeRun& run) override;
    void WindowText(const UpgradeRun& run, const std::string& text) override;
    void Detail(const UpgradeRun& run, const std::string& text) override;
    void PageSent(const UpgradeRun& run) override;
    void PageWaiting(const UpgradeRun& run) override;
    void ErrorReply(const UpgradeRun& run, const std::string& text) override;
    void Ended(const UpgradeRun& run) override;

private:
    // A port's runs, one after another.
    struct Slot {
        Platform* Machine = nullptr;
        std::size_t Order = 0;
        std::unique_ptr<UpgradeRun> Run;    // the device's run: its upgrade, or the query
        std::unique_ptr<UpgradeRun> Watch;  // a station's probe of the port of the device it has had
        std::string Awaiting;               // that port, until the device on it is gone
        std::string AwaitingDevice;         // what device the port stood for then (RunSettings::DeviceOf)
        std::unique_ptr<Timer> Next;        // starts the next run or watch, out of the handler that ended the last
        std::unique_ptr<Timer> Presence;    // looks at the awaited port between the watch's probes
        unsigned Attempt = 1;               // of the next run on the device
        std::string AttemptPort;            // the port of the device the next attempt is on
        bool Over = false;                  // no run will follow
    };
    void StartRun(Slot& slot);
    void StartWatch(Slot& slot);
    // The awaited device is gone: the search for the next starts after a pause.
    void Gone(Slot& slot);
    void LookAtPort(Slot& slot);
    // The slot whose run (or, with `watch` set, whose watch) this is; null for none.
    Slot* SlotOf(const UpgradeRun& run, bool& watch);
    bool Told(const UpgradeRun& run);  // a slot's run, whose events go to the console
    // The slot's run has ended and another attempt was to follow, but none will: the
    // device's result is that attempt's.
    bool AttemptLeft(const Slot& slot) const;
    // Writes the record of the run to the log; false, and why in `error`, when it cannot
    // be written.
    bool Keep(const UpgradeRun& run, std::string& error);
    // The log failed: no slot takes another device; the upgrades under way end as they will.
    void StopTaking();
    void Finish(int status);

    RunSettings settings_;
    ConsoleReport& report_;
    SessionWatcher* watcher_ = nullptr;
    UpgradeRun::Clock clock_;
    std::function<void(int)> finishedCallback_;
    bool repeat_;
    std::vector<std::unique_ptr<Slot>> slots_;
    StationKeeping keeping_;
    StationTotals totals_;  // the devices of this start
    bool logFailed_ = false;
    bool finished_ = false;
    bool interrupting_ = false;
};

}  // namespace quillon
