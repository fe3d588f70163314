// A long run: upgrades one after the other in one process, through the logic on the POSIX
// platform, against one quillon-devsim that keeps answering: on the poll loop that
// quillon-flash runs on, or (--qt) on Qt's event loop through QtReactor, as the window runs
// it, where each opening of the port makes a socket notifier and each closing ends one.
// The green picture starts each next upgrade, as a user on a production line clicks it.
// Prints the resident memory after the 10th and after the last upgrade, the open file
// descriptors before the first and after the last, every upgrade that did not end in DONE,
// and the time taken. Asserts nothing. An upgrade takes about 5.7 s whatever the image's
// size (a 4 KiB image is 16 pages): the sequencer's 500 ms steps and the probe's ticks set
// the pace, so 200 take about 20 minutes.
//   build/bin/soak [UPGRADES] [--qt]    (default 200, on the poll loop)
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "platform/posix/EventLoop.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/qt/QtReactor.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quillon;

const std::string kBin = QUILLON_BIN_DIR;
constexpr int kImageBytes = 4096;
constexpr int kRunLimitMs = 60000;  // an upgrade not ended by then counts as hung

// VmRSS of this process, in KiB.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Open file descriptors of this process, not counting the one that lists them.
long OpenDescriptors()
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count - 1;
}

// Drives the upgrades: starts one, sees it end (the logic idle after a handler), starts
// the next from the event loop with the click the window then offers; once the last has
// ended, ends the loop with `finished`.
class Soak {
public:
    Soak(TForm1& form, Reactor& loop, int upgrades, std::function<void()> finished)
        : form_(form), loop_(loop), upgrades_(upgrades), finished_(std::move(finished)), watchdog_(loop.NewTimer())
    {
        form_.EventHandled = [this] {
            if (running_ && form_.Idle()) Ended();
        };
        watchdog_->SetInterval(kRunLimitMs);
        watchdog_->OnTimer = [this] { Ended("no end within 60 s"); };
    }

    void Start()
    {
        ++started_;
        running_ = true;
        watchdog_->SetEnabled(true);
        if (form_.Green.Visible())
            form_.Dispatch(&TForm1::GreenClick);
        else if (form_.Red.Visible())
            form_.Dispatch(&TForm1::RedClick);
        else
            form_.Dispatch(&TForm1::Button4Click);
    }

    // Problems seen by the platform (the error box) are added to the running upgrade's.
    void Report(const std::string& what) { shown_ += (shown_.empty() ? "" : "; ") + what; }

    long ResidentAfterTenth() const { return residentAfterTenth_; }
    const std::vector<std::string>& NotDone() const { return notDone_; }
    int Done() const { return done_; }

private:
    void Ended(const std::string& hung = {})
    {
        running_ = false;
        watchdog_->SetEnabled(false);
        const bool done = hung.empty() && form_.Green.Visible() && shown_.empty();
        if (done) {
            ++done_;
        } else {
            std::string how = !hung.empty() ? hung : form_.Red.Visible() ? "ERROR" : "no picture";
            how += ", status \"" + form_.StatusBar1.Text() + "\"";
            if (!shown_.empty()) how += ", error box: " + shown_;
            notDone_.push_back("upgrade " + std::to_string(started_) + ": " + how);
        }
        shown_.clear();
        if (started_ == 10) residentAfterTenth_ = ResidentKiB();
        if (started_ >= upgrades_)
            finished_();
        else
            loop_.Post([this] { Start(); });
    }

    TForm1& form_;
    Reactor& loop_;
    const int upgrades_;
    std::function<void()> finished_;
    int started_ = 0;
    int done_ = 0;
    bool running_ = false;
    std::string shown_;
    long residentAfterTenth_ = -1;
    std::vector<std::string> notDone_;
    std::unique_ptr<Timer> watchdog_;
};

// The loop the platform runs on: quillon-flash's poll loop, or Qt's as the window has it.
struct SoakLoop {
    virtual ~SoakLoop() = default;
    virtual Reactor& Events() = 0;
    virtual void Run() = 0;
    virtual void Quit() = 0;
};

struct PollLoop : SoakLoop {
    PosixEventLoop loop;
    Reactor& Events() override { return loop; }
    void Run() override { loop.Run(); }
    void Quit() override { loop.Quit(0); }
};

struct QtLoop : SoakLoop {
    QtLoop(int& argc, char** argv) : application(argc, argv) {}
    QCoreApplication application;
    QtReactor reactor;
    Reactor& Events() override { return reactor; }
    void Run() override { QCoreApplication::exec(); }
    void Quit() override { QCoreApplication::quit(); }
};

}  // namespace

int main(int argc, char* argv[])
{
    int upgrades = 200;
    bool onQt = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--qt")
            onQt = true;
        else
            upgrades = std::max(1, std::atoi(argv[i]));
    }
    // With --qt, Qt's loop as the window runs it by default: on GLib's.
    std::unique_ptr<SoakLoop> loop;
    if (onQt)
        loop = std::make_unique<QtLoop>(argc, argv);
    else
        loop = std::make_unique<PollLoop>();

    const test::TempFolder folder("quillon-soak");
    const auto made = test::RunProcess(kBin + "/quillon-hexgen", {"--bytes", std::to_string(kImageBytes)}, 10000);
    if (made.ExitStatus != 0) {
        std::printf("soak: quillon-hexgen failed\n");
        return 1;
    }
    const std::string image = folder.Write("firmware.hex", made.Out);
    // Without --exit-after-finish: one device answers every upgrade.
    test::DevsimProcess device(kBin + "/quillon-devsim", {});
    if (device.Path().empty()) {
        std::printf("soak: quillon-devsim did not start\n");
        return 1;
    }

    Soak* soak = nullptr;
    PosixPlatform platform(
        loop->Events(), [&](const std::string& message) { soak->Report(message); },
        [&](const std::string& message) { soak->Report("message: " + message); }, {device.Path()});
    TForm1 form(platform);
    form.Edit1.SetText(image);
    Soak driver(form, loop->Events(), upgrades, [&] { loop->Quit(); });
    soak = &driver;

    const long descriptorsBefore = OpenDescriptors();
    const auto start = std::chrono::steady_clock::now();
    loop->Events().Post([&] { driver.Start(); });
    loop->Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long residentAfterLast = ResidentKiB();
    const long descriptorsAfter = OpenDescriptors();

    std::printf("soak: %d upgrades of a %d-byte image on the POSIX platform on %s against one quillon-devsim\n",
                upgrades, kImageBytes, onQt ? "Qt's event loop (QtReactor)" : "the poll loop");
    std::printf("  ended in DONE                   %d of %d   (target: all)\n", driver.Done(), upgrades);
    for (const std::string& line : driver.NotDone()) std::printf("    %s\n", line.c_str());
    if (upgrades >= 10) {
        std::printf("  resident memory after the 10th  %ld KiB\n", driver.ResidentAfterTenth());
        std::printf("  resident memory after the last  %ld KiB   (%+ld KiB; target: within 1024)\n", residentAfterLast,
                    residentAfterLast - driver.ResidentAfterTenth());
    }
    std::printf("  open file descriptors           %ld before, %ld after   (target: equal)\n", descriptorsBefore,
                descriptorsAfter);
    std::printf("  time                            %.1f s, %.2f s an upgrade\n", seconds,
                seconds / static_cast<double>(upgrades));
    return 0;
}
