// A long run: upgrades one after the other in one process, through the logic on the Qt
// platform, against one quillon-devsim that keeps answering. The green picture starts
// each next upgrade, as a user on a production line clicks it. Prints the resident memory
// after the 10th and after the last upgrade, the open file descriptors before the first
// and after the last, every upgrade that did not end in DONE, and the time taken.
// Asserts nothing. An upgrade takes about 5.7 s whatever the image's size (a 4 KiB image
// is 16 pages): the sequencer's 500 ms steps and the probe's ticks set the pace, so 200
// take about 20 minutes.
//   build/bin/soak [UPGRADES]    (default 200)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "platform/qt/QtPlatform.h"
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
// the next from the event loop with the click the window then offers.
class Soak {
public:
    Soak(TForm1& form, int upgrades) : form_(form), upgrades_(upgrades)
    {
        form_.EventHandled = [this] {
            if (running_ && form_.Idle()) Ended();
        };
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(kRunLimitMs);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] { Ended("no end within 60 s"); });
    }

    void Start()
    {
        ++started_;
        running_ = true;
        watchdog_.start();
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
        watchdog_.stop();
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
            QCoreApplication::quit();
        else
            QTimer::singleShot(0, [this] { Start(); });
    }

    TForm1& form_;
    const int upgrades_;
    int started_ = 0;
    int done_ = 0;
    bool running_ = false;
    std::string shown_;
    long residentAfterTenth_ = -1;
    std::vector<std::string> notDone_;
    QTimer watchdog_;
};

}  // namespace

int main(int argc, char* argv[])
{
    // As quillon-flash: Qt's own event loop rather than GLib's.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    const int upgrades = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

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
    QtPlatform platform([&](const std::string& message) { soak->Report(message); },
                        [&](const std::string& message) { soak->Report("message: " + message); }, {device.Path()});
    TForm1 form(platform);
    form.Edit1.SetText(image);
    Soak driver(form, upgrades);
    soak = &driver;

    const long descriptorsBefore = OpenDescriptors();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [&] { driver.Start(); });
    QCoreApplication::exec();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const long residentAfterLast = ResidentKiB();
    const long descriptorsAfter = OpenDescriptors();

    std::printf("soak: %d upgrades of a %d-byte image on the Qt platform against one quillon-devsim\n", upgrades,
                kImageBytes);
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
