// The console host on Windows: its event loop, platform and stop requests, SHA-256 from
// Windows' own cryptography, what it says of standard output, the program's arguments in
// UTF-8, and the progress line's erase for a console that has no escape sequences.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ConsoleHost.h"
#include "platform/win32/EraseLineAsSpaces.h"
#include "tests/win32/Pump.h"
#include "tests/win32/RemoteLine.h"

namespace quillon::test {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(Win32ConsoleHost, Sha256IsWindowsOwn)
{
    const auto host = NewConsoleHost(0, nullptr);
    EXPECT_EQ(host->Sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(host->Sha256(Bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Longer than a block, and every byte value.
    std::vector<std::uint8_t> every;
    for (int i = 0; i < 1000; ++i) every.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(host->Sha256(every), "a8af099bf2e878609558dbf69d8f88f4a31040a8cf84b549a0cfa912f12ffc3f");
}

TEST(Win32ConsoleHost, RunsPostedTasksUntilQuitAndHandsOutPlatforms)
{
    const auto host = NewConsoleHost(0, nullptr);
    std::vector<int> order;
    host->Post([&] { order.push_back(1); });
    host->Post([&] {
        order.push_back(2);
        host->Quit(5);
    });
    EXPECT_EQ(host->Run(), 5);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    const auto platform = host->NewPlatform({"COM7"});
    EXPECT_EQ(platform->EnumComPorts(), (std::vector<std::string>{"COM7"}));
    EXPECT_NO_THROW(host->MachinePorts());
}

TEST(Win32ConsoleHost, CtrlCIsAStopRequest)
{
    const auto host = NewConsoleHost(0, nullptr);
    int stops = 0;
    host->StopRequested = [&] {
        ++stops;
        host->Quit(130);
    };
    RemoteLine peer;
    host->Post([&] { peer.InterruptThisProgram(); });
    EXPECT_EQ(host->Run(), 130);
    EXPECT_EQ(stops, 1);
}

// Under the tests standard output is a pipe: no console, no width.
TEST(Win32ConsoleHost, OutputToAPipeIsNoTerminal)
{
    const auto host = NewConsoleHost(0, nullptr);
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_PIPE) GTEST_SKIP() << "standard output is no pipe";
    EXPECT_FALSE(host->OutputIsTerminal());
    EXPECT_EQ(host->OutputColumns(), 0u);
}

// On a terminal (a console window on Windows; under Wine a pseudo-terminal of the width in
// QUILLON_TERMINAL_COLUMNS, which the tier's ctest entry win.ConsoleOnATerminal gives it):
// the host says so and knows the width, and the console prints UTF-8 while the host
// exists, and its own code page again afterwards, since the console window outlives the
// program.
struct Win32ConsoleOnATerminal : ::testing::Test {
    void SetUp() override
    {
        const char* columns = std::getenv("QUILLON_TERMINAL_COLUMNS");
        if (columns == nullptr) GTEST_SKIP() << "not on a terminal: run by win.ConsoleOnATerminal";
        expectedColumns = static_cast<unsigned>(std::atoi(columns));
    }
    unsigned expectedColumns = 0;
};

TEST_F(Win32ConsoleOnATerminal, TheHostKnowsTheTerminalAndItsWidth)
{
    const auto host = NewConsoleHost(0, nullptr);
    EXPECT_TRUE(host->OutputIsTerminal());
    EXPECT_EQ(host->OutputColumns(), expectedColumns);
    // The progress line's escape sequences are the console's to do.
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode));
    EXPECT_NE(mode & 0x0004, 0u) << "no virtual terminal processing (ENABLE_VIRTUAL_TERMINAL_PROCESSING)";
}

TEST_F(Win32ConsoleOnATerminal, TheConsoleTakesUtf8WhileTheHostExists)
{
    const UINT tests = GetConsoleOutputCP();  // the tests' main asked for UTF-8 too
    ASSERT_TRUE(SetConsoleOutputCP(437));
    {
        const auto host = NewConsoleHost(0, nullptr);
        EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    }
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    SetConsoleOutputCP(tests);
}

// The tests are started with an argument in UTF-8 that holds a space and letters outside
// ASCII (tests/CMakeLists.txt): it comes back whole.
TEST(Win32ConsoleHost, TheProgramsArgumentsAreInUtf8)
{
    const std::vector<std::string> arguments = ProgramArguments(0, nullptr);
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_NE(arguments[0].find("win32_tests"), std::string::npos) << arguments[0];
    EXPECT_EQ(arguments.back(), "Grüße, 東京 ✓");
}

TEST(EraseLineAsSpaces, TheEraseBecomesSpacesAndEverythingElsePasses)
{
    const struct {
        const char* written;
        const char* shown;
    } cases[] = {
        {"\r\x1b[KSent 10 %", "\r         \rSent 10 %"},
        {"plain text\n", "plain text\n"},
        {"\x1b[1mbold\x1b[0m", "\x1b[1mbold\x1b[0m"},  // only the erase is the console's to do
        {"\x1b\x1b[K", "\x1b         \r"},
        {"\x1b[", "\x1b["},  // cut short at the end: held until the next byte, then passed on
    };
    for (const auto& c : cases) {
        std::stringbuf shown;
        EraseLineAsSpaces filter(shown, 10);
        std::ostream out(&filter);
        out << c.written << "!" << std::flush;
        EXPECT_EQ(shown.str(), std::string(c.shown) + "!") << c.written;
    }
}

}  // namespace
}  // namespace quillon::test
