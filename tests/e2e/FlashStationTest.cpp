// quillon-flash as a station on a production line: started before the device is plugged
// in (--wait), and upgrading device after device until stopped (--repeat).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr int kLimitMs = 60000;

// Whether the condition came true within the limit, looking every 20 ms.
bool WaitFor(const std::function<bool()>& condition, int limitMs = kLimitMs)
{
    const long long deadline = MonotonicMs() + limitMs;
    while (!condition()) {
        if (MonotonicMs() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// quillon-flash in the background, its stdout and stderr going to files.
class Background {
public:
    Background(const TempFolder& folder, const std::vector<std::string>& arguments)
        : out_(folder.Path("flash.out")), err_(folder.Path("flash.err"))
    {
        const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = StartProcess(kFlash, arguments, out, err);
        close(out);
        close(err);
    }
    ~Background()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }
    void Signal(int signal) const { kill(pid_, signal); }
    // The exit status; nothing when it still runs after limitMs.
    std::optional<int> Wait(int limitMs = kLimitMs)
    {
        if (status_) return status_;
        WaitFor(
            [&] {
                int raw = 0;
                if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            },
            limitMs);
        return status_;
    }

private:
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class FlashStation : public ::testing::Test {
protected:
    TempFolder folder{"quillon-flash-station"};
    std::string image;
    std::string link;  // where each device's terminal appears, as a stable by-id name would

    void SetUp() override
    {
        const auto made = RunProcess(kHexgen, {"--bytes", "8192", "--seed", "7"}, 10000);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
        link = folder.Path("device");
    }
};

TEST_F(FlashStation, WaitStartsBeforeTheDeviceIsPluggedIn)
{
    Background flash(folder, {"--wait", "30", "--port", link, image});
    // Two passes find nothing before the device comes.
    ASSERT_TRUE(WaitFor([&] { return flash.Out().find("No device yet") != std::string::npos; })) << flash.Out();
    DevsimProcess device(kDevsim, {"--link", link, "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    EXPECT_EQ(flash.Wait(), 0) << flash.Out() << flash.Err();
    const std::string out = flash.Out();
    EXPECT_EQ(out.substr(0, out.find("Boot SW")),
              "COM port detected\nTrying : " + link +
                  "\nUnable to open com port (win error code: 2) No such file or directory\nNo device yet: searching "
                  "until one answers, for up to 30 s\n");
    EXPECT_TRUE(out.ends_with("Program Complete\nDONE\n")) << out;
}

// Without --wait a station waits for its first device as long as it takes: no device
// ever comes, and the station still runs until it is stopped, with nothing failed.
TEST_F(FlashStation, RepeatWithoutWaitSearchesUntilStopped)
{
    Background flash(folder, {"--repeat", "--port", link, image});
    EXPECT_EQ(flash.Wait(3000), std::nullopt) << flash.Out() << flash.Err();
    flash.Signal(SIGTERM);
    EXPECT_EQ(flash.Wait(), 0);
    EXPECT_TRUE(flash.Out().ends_with("0 devices done, 0 failed\n")) << flash.Out();
}

TEST_F(FlashStation, RepeatUpgradesDeviceAfterDeviceWithARecordEachAndASummary)
{
    Background flash(folder, {"--repeat", "--json", "--timeout", "1", "--port", link, image});
    {
        DevsimProcess first(kDevsim, {"--link", link, "--exit-after-finish"});
        ASSERT_FALSE(first.Path().empty());
        ASSERT_EQ(first.WaitForExit(kLimitMs), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return Lines(flash.Out()).size() == 1; })) << flash.Out();
    {
        DevsimProcess second(kDevsim, {"--link", link, "--error-at", "2"});
        ASSERT_FALSE(second.Path().empty());
        ASSERT_TRUE(WaitFor([&] { return Lines(flash.Out()).size() == 2; })) << flash.Out();
    }  // taken away
    flash.Signal(SIGTERM);
    EXPECT_EQ(flash.Wait(), 1);

    const auto records = Lines(flash.Out());
    ASSERT_EQ(records.size(), 2u);
    const QJsonObject done = QJsonDocument::fromJson(QByteArray::fromStdString(records[0])).object();
    const QJsonObject failed = QJsonDocument::fromJson(QByteArray::fromStdString(records[1])).object();
    EXPECT_EQ(done["outcome"].toString(), "done");
    EXPECT_EQ(done["pages_sent"].toInt(), 32);
    EXPECT_EQ(failed["outcome"].toString(), "device-refused");
    EXPECT_EQ(failed["pages_sent"].toInt(), 2);
    EXPECT_TRUE(flash.Err().ends_with("quillon-flash: 1 device done, 1 failed\n")) << flash.Err();
}

}  // namespace
}  // namespace quillon::test
