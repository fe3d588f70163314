// quillon-flash's console: status texts printed as they are set, and the end of the run
// decided by what the window would show.
#include <gtest/gtest.h>

#include <sstream>

#include "image/HexWriter.h"
#include "link/Protocol.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"
#include "tools/flash/ConsoleWindow.h"

namespace quillon::test {
namespace {

struct ConsoleRun {
    std::string out;
    std::string err;
    std::vector<int> statuses;  // every call of the finish callback
};

// A shown exception reaches the console at once, as it does through the real platform.
struct ConsolePlatform : FakePlatform {
    ConsoleWindow* Console = nullptr;
    void ShowException(const std::string& message) override
    {
        FakePlatform::ShowException(message);
        if (Console) Console->ShowException(message);
    }
};

// One upgrade of `hex` against a boot loader on one port, shaped by `setUp`.
ConsoleRun Upgrade(const std::string& hex, const std::function<void(FakePlatform&, FakeBootLoader&)>& setUp)
{
    ConsolePlatform platform;
    platform.PortList = {"/dev/ttyUSB0"};
    FakeBootLoader bootLoader(platform.Ports.Add("/dev/ttyUSB0"));
    setUp(platform, bootLoader);

    const TempFolder files;
    const std::string file = files.Write("console.hex", hex);
    ConsoleRun run;
    std::ostringstream out;
    std::ostringstream err;
    {
        TForm1 form(platform);
        ConsoleWindow console(form, out, err, [&](int status) { run.statuses.push_back(status); });
        platform.Console = &console;
        form.Edit1.SetText(file);
        form.Dispatch(&TForm1::Button4Click);
        platform.Clock.RunUntil([&] { return console.Finished(); }, 60000);
        platform.Clock.AdvanceBy(1000);
        console.PrintOutcome();
    }
    run.out = out.str();
    run.err = err.str();
    return run;
}

const std::string kImage = FormatIntelHex(0, std::vector<std::uint8_t>(512, 0x42));

TEST(ConsoleWindow, ASuccessfulUpgradePrintsEachStatusThenDone)
{
    const ConsoleRun run = Upgrade(kImage, [](FakePlatform&, FakeBootLoader&) {});
    EXPECT_EQ(run.out,
              "COM port detected\nTrying : /dev/ttyUSB0\nBoot SW: V1.07\n/dev/ttyUSB0: Active\n"
              "Program Complete\nDONE\n");
    EXPECT_EQ(run.statuses, std::vector<int>{kExitDone});
}

TEST(ConsoleWindow, EveryWayAnUpgradeFailsEndsOnceWithTheFailureStatus)
{
    std::string damaged = kImage;
    damaged[9] = damaged[9] == '0' ? '1' : '0';  // the first record's first data digit
    struct Case {
        const char* what;
        std::string hex;
        std::function<void(FakePlatform&, FakeBootLoader&)> setUp;
        std::string lastLine;
        int status;
    };
    const Case cases[] = {
        {"no port", kImage, [](FakePlatform& p, FakeBootLoader&) { p.PortList.clear(); }, "ERROR", kExitNoPort},
        {"silent device", kImage, [](FakePlatform&, FakeBootLoader& b) { b.AnswerProbe = false; },
         "No Response from COMPORT", kExitNoDevice},
        {"checksum error", damaged, [](FakePlatform&, FakeBootLoader&) {},
         "Invalid HEX file: line 1: the record's checksum does not match", kExitFileError},
        {"refused image", FormatIntelHex(0x80, std::vector<std::uint8_t>(16)), [](FakePlatform&, FakeBootLoader&) {},
         "Invalid HEX file: line 1: the first data record starts at address 0080, not on a 256-byte page boundary",
         kExitFileError},
        {"port refused", kImage,
         [](FakePlatform& p, FakeBootLoader&) { p.Ports.Find("/dev/ttyUSB0")->RefuseOpen = true; },
         "Trying : /dev/ttyUSB0", kExitNoPort},
        {"device gone", kImage,
         [](FakePlatform& p, FakeBootLoader&) {
             // Unplugged while the first page waits for its reply.
             FakeDevice& device = *p.Ports.Find("/dev/ttyUSB0");
             device.OnWrite = [answer = device.OnWrite](FakeDevice& d, const std::string& bytes) {
                 answer(d, bytes);
                 if (bytes.size() == protocol::kPageTextLength) d.Clock().ScheduleIn(5, [&d] { d.Unplug(); });
             };
         },
         "/dev/ttyUSB0: Active", kExitPortFailed},
    };
    for (const auto& c : cases) {
        const ConsoleRun run = Upgrade(c.hex, c.setUp);
        ASSERT_FALSE(run.out.empty()) << c.what;
        std::istringstream lines(run.out);
        std::string line;
        std::string last;
        while (std::getline(lines, line)) last = line;
        EXPECT_EQ(last, c.lastLine) << c.what << ":\n" << run.out;
        EXPECT_EQ(run.statuses, std::vector<int>{c.status}) << c.what;
        EXPECT_EQ(run.out.find("DONE"), std::string::npos) << c.what;
    }
}

TEST(ConsoleWindow, APortErrorIsPrintedOnStandardError)
{
    const ConsoleRun run =
        Upgrade(kImage, [](FakePlatform& p, FakeBootLoader&) { p.Ports.Find("/dev/ttyUSB0")->RefuseOpen = true; });
    EXPECT_EQ(run.err.rfind("quillon-flash: Unable to open com port (win error code: ", 0), 0u) << run.err;
}

}  // namespace
}  // namespace quillon::test
