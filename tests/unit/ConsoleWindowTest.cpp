// quillon-flash's console: status texts printed as they are set, and the end of the run
// decided by what the window would show.
#include <gtest/gtest.h>

#include <sstream>

#include "image/HexWriter.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"
#include "tests/unit/ImageTestSupport.h"
#include "tools/flash/ConsoleWindow.h"

namespace quillon::test {
namespace {

struct ConsoleRun {
    std::string out;
    std::string err;
    std::vector<int> statuses;       // every call of the finish callback
    std::vector<std::string> pages;  // the page texts the device received
};

// One upgrade of `hex` against a boot loader on one port, shaped by `setUp`.
ConsoleRun Upgrade(const std::string& hex, const std::function<void(FakePlatform&, FakeBootLoader&)>& setUp)
{
    FakePlatform platform;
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
        form.Edit1.SetText(file);
        form.Dispatch(&TForm1::Button4Click);
        platform.Clock.RunUntil([&] { return console.Finished(); }, 60000);
        // A shown exception reaches the console through the platform in the real program.
        for (const auto& message : platform.Exceptions) console.ShowException(message);
        platform.Clock.AdvanceBy(1000);
        console.PrintOutcome();
    }
    run.out = out.str();
    run.err = err.str();
    run.pages = bootLoader.Pages();
    return run;
}

// Two pages and a part page, of bytes that differ from page to page.
const std::vector<std::uint8_t> kFirmware = NonRepeatingBytes(600, 0x42);
const std::string kImage = FormatIntelHex(0, kFirmware);

// The pages of kFirmware by the page rule (address, sum, data, FF filler), not by the assembler.
std::vector<std::string> FirmwarePages()
{
    const auto page = [](std::size_t from, std::size_t to) {
        return std::vector<std::uint8_t>(kFirmware.begin() + static_cast<std::ptrdiff_t>(from),
                                         kFirmware.begin() + static_cast<std::ptrdiff_t>(to));
    };
    return {PageTextFor(0x0000, page(0, 256)), PageTextFor(0x0001, page(256, 512)),
            PageTextFor(0x0002, page(512, 600))};
}

TEST(ConsoleWindow, ASuccessfulUpgradePrintsEachStatusThenDone)
{
    const ConsoleRun run = Upgrade(kImage, [](FakePlatform&, FakeBootLoader&) {});
    EXPECT_EQ(run.out,
              "COM port detected\nTrying : /dev/ttyUSB0\nBoot SW: V1.07\n/dev/ttyUSB0: Active\n"
              "Program Complete\nDONE\n");
    EXPECT_EQ(run.statuses, std::vector<int>{kExitDone});
    EXPECT_EQ(run.pages, FirmwarePages());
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
    };
    const Case cases[] = {
        {"no port", kImage, [](FakePlatform& p, FakeBootLoader&) { p.PortList.clear(); }, "ERROR"},
        {"silent device", kImage, [](FakePlatform&, FakeBootLoader& b) { b.AnswerProbe = false; },
         "No Response from COMPORT"},
        {"checksum error", damaged, [](FakePlatform&, FakeBootLoader&) {},
         "Invalid HEX file: line 1: the record's checksum does not match"},
        {"refused image", FormatIntelHex(0x80, std::vector<std::uint8_t>(16)), [](FakePlatform&, FakeBootLoader&) {},
         "Invalid HEX file: line 1: the first data record starts at address 0080, not on a 256-byte page boundary"},
        {"port refused", kImage,
         [](FakePlatform& p, FakeBootLoader&) { p.Ports.Find("/dev/ttyUSB0")->RefuseOpen = true; },
         "Trying : /dev/ttyUSB0"},
    };
    for (const auto& c : cases) {
        const ConsoleRun run = Upgrade(c.hex, c.setUp);
        ASSERT_FALSE(run.out.empty()) << c.what;
        std::istringstream lines(run.out);
        std::string line;
        std::string last;
        while (std::getline(lines, line)) last = line;
        EXPECT_EQ(last, c.lastLine) << c.what << ":\n" << run.out;
        EXPECT_EQ(run.statuses, std::vector<int>{kExitFailed}) << c.what;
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
