// quillon-flash as a station on a production line: started before the device is plugged
// in (--wait), and upgrading device after device until stopped (--repeat), each device
// once, however long it stays on the fixture.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr int kLimitMs = 60000;

class FlashStation : public ::testing::Test {
protected:
    TempFolder folder{"quillon-flash-station"};
    std::string image;
    std::string link;  // where each device's terminal appears, as a stable by-id name would

    void SetUp() override
    {
        const auto made = RunProcess(kHexgen, {"--bytes", "8192", "--seed", "7"}, kPatienceMs);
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
    // Each pass's reason is said once.
    EXPECT_EQ(out.substr(0, out.find("Sent 10 %")),
              "Searching for the device on " + link + "\nProbing " + link + "\nCannot open " + link +
                  ": No such file or directory\nNo device yet: searching until one answers, for up to 30 s\n"
                  "Found the device on " +
                  link + ", boot software 1.07\n");
    EXPECT_TRUE(out.ends_with("\nDONE\n")) << out;
}

// Without --wait a station waits for its first device as long as it takes: no device
// ever comes, and the station still runs until it is stopped, with nothing failed.
TEST_F(FlashStation, RepeatWithoutWaitSearchesUntilStopped)
{
    Background flash(folder, {"--repeat", "--port", link, image});
    // Searching: it has started and watches for the stop.
    ASSERT_TRUE(WaitFor([&] { return flash.Out().find("Probing " + link) != std::string::npos; })) << flash.Out();
    EXPECT_EQ(flash.Wait(3000), std::nullopt) << flash.Out() << flash.Err();
    flash.Signal(SIGTERM);
    EXPECT_EQ(flash.Wait(), 0);
    EXPECT_TRUE(flash.Out().ends_with("0 devices upgraded, 0 failed, 0 interrupted\n")) << flash.Out();
}

TEST_F(FlashStation, RepeatUpgradesDeviceAfterDeviceWithARecordEachAndASummary)
{
    Background flash(folder, {"--repeat", "--json", "--timeout", kShortPageTimeout, "--trace", folder.Path("wire.log"),
                              "--port", link, image});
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
    EXPECT_TRUE(flash.Err().ends_with("quillon-flash: 1 device upgraded, 1 failed, 0 interrupted\n")) << flash.Err();
    // The file was read once, for both devices.
    const auto trace = Lines(ReadFile(folder.Path("wire.log")));
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& line) { return line.find(" # read: ") != std::string::npos; }),
              1)
        << ReadFile(folder.Path("wire.log"));
}

// A board that stopped answering during its transfer stays on the fixture, answering the
// probe: the station tries it once, then only probes it, waiting for it to be taken away.
TEST_F(FlashStation, AFailingBoardLeftOnTheFixtureIsTriedOnceThenAwaited)
{
    DevsimProcess board(kDevsim, {"--link", link, "--mute-after", "2", "--log", folder.Path("device.log")});
    ASSERT_FALSE(board.Path().empty());
    Background flash(folder, {"--repeat", "--json", "--timeout", kShortPageTimeout, "--port", link, image});
    ASSERT_TRUE(WaitFor([&] { return Lines(flash.Out()).size() == 1; })) << flash.Out() << flash.Err();
    const auto probes = [&] {
        const auto log = Lines(ReadFile(folder.Path("device.log")));
        return std::count(log.begin(), log.end(), "X11Y");
    };
    // The probes that follow the failure find the board still there.
    ASSERT_TRUE(WaitFor([&] { return probes() >= 3; })) << ReadFile(folder.Path("device.log"));
    flash.Signal(SIGTERM);
    EXPECT_EQ(flash.Wait(), 1);

    const auto log = Lines(ReadFile(folder.Path("device.log")));
    EXPECT_EQ(std::count(log.begin(), log.end(), "X44Y"), 1) << "upgraded once";
    EXPECT_EQ(log.size(), probes() + 1u + 3u) << "probes, the prepare command and three pages";
    const auto records = Lines(flash.Out());
    ASSERT_EQ(records.size(), 1u) << flash.Out();
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(records[0])).object()["outcome"].toString(),
              "device-stopped-answering");
    EXPECT_TRUE(flash.Err().ends_with("quillon-flash: 0 devices upgraded, 1 failed, 0 interrupted\n")) << flash.Err();
}

}  // namespace
}  // namespace quillon::test
