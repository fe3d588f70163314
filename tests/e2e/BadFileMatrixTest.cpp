// Bad HEX files, end to end: through the dry run and through a real run against the
// simulated device. A file the device cannot take gets a clear message and status 3, and
// nothing reaches the device, not even the probe; what the format's rules accept
// (characters after a record's checksum, a record type that adds no data) is upgraded.
//
// With QUILLON_BAD_FILE_MATRIX=FILE set, each case adds a row to FILE (scripts/fault-matrix).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

// What the user reads: the reason on stderr for a refused file, the outcome otherwise.
std::string WhatTheUserSees(const ProcessResult& run)
{
    const auto reasons = Lines(run.Err);
    if (!reasons.empty()) return reasons.front();
    const auto lines = Lines(run.Out);
    return lines.empty() ? std::string() : lines.back();
}

// A good image of two pages, as the cases' starting point.
const std::string kGood =
    ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
    ":00000001FF\r\n";

struct BadFile {
    const char* name;
    // Makes the file in the folder and returns its path (as the user would type it).
    std::function<std::string(TempFolder&)> make;
    int status;        // of the dry run and of the real run
    const char* says;  // in the message
};

std::string Write(TempFolder& folder, const std::string& name, const std::string& content)
{
    return folder.Write(name, content);
}

std::vector<BadFile> Cases()
{
    return {
        {"empty", [](TempFolder& f) { return Write(f, "empty.hex", ""); }, 3, "the file is empty"},
        {"binary junk",
         [](TempFolder& f) {
             std::string junk;
             for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
             return Write(f, "junk.hex", junk);
         },
         3, "junk.hex:"},
        {"a line of text, no record", [](TempFolder& f) { return Write(f, "hello.hex", "hello\n"); }, 3,
         "hello.hex: the file holds no Intel HEX record"},
        {"a character that is no hexadecimal digit",
         [](TempFolder& f) {
             std::string text = kGood;
             text[20] = 'Z';
             return Write(f, "z.hex", text);
         },
         3, "z.hex:1: \"Z\" (column 21) is not a hexadecimal digit"},
        {"no end-of-file record",
         [](TempFolder& f) { return Write(f, "noend.hex", kGood.substr(0, kGood.size() - 13)); }, 3,
         "no end-of-file record"},
        {"a truncated record", [](TempFolder& f) { return Write(f, "cut.hex", kGood.substr(0, 60)); }, 3,
         "shorter than its byte count"},
        {"a checksum mismatch",
         [](TempFolder& f) {
             std::string text = kGood;
             text[41] = '9';
             return Write(f, "sum.hex", text);
         },
         3, "sum.hex:1: the record's checksum does not match"},
        // As some editors save a text file: the mark would hide the first record from the
        // device's loader.
        {"a UTF-8 byte-order mark before the first record",
         [](TempFolder& f) { return Write(f, "bom.hex", "\xEF\xBB\xBF" + kGood); }, 3,
         "bom.hex:1: the file starts with a UTF-8 byte-order mark"},
        {"a line of a million characters that is no record",
         [](TempFolder& f) { return Write(f, "long.hex", std::string(1000000, 'A') + "\r\n" + kGood); }, 0, ""},
        {"a million characters after a record's checksum (the format ignores them)",
         [](TempFolder& f) {
             std::string text = kGood;
             text.insert(43, std::string(1000000, 'Z'));
             return Write(f, "tail.hex", text);
         },
         0, ""},
        {"a record type outside 00-05 (adds no data)",
         [](TempFolder& f) { return Write(f, "type.hex", ":0000000AF6\r\n" + kGood); }, 0, ""},
        {"a file of 200 MB (refused from its size)",
         [](TempFolder& f) {
             const std::string path = Write(f, "huge.hex", kGood);
             std::filesystem::resize_file(path, 200u << 20);
             return path;
         },
         3, "more than the 64 MiB"},
        {"a directory",
         [](TempFolder& f) {
             std::filesystem::create_directory(f.Path("folder.hex"));
             return f.Path("folder.hex");
         },
         3, "folder.hex: it is a folder, not a file"},
        {"a name without \".hex\"", [](TempFolder& f) { return Write(f, "firmware.bin", kGood); }, 3,
         "firmware.bin: the name must end in \".hex\": if the file holds Intel HEX text, rename it (or link it under "
         "a name that ends so)"},
        // The ending's case does not matter: on Windows FIRMWARE.HEX is the file firmware.hex.
        {"a name ending in \".HEX\"", [](TempFolder& f) { return Write(f, "FIRMWARE.HEX", kGood); }, 0, ""},
        {"a name ending in \".Hex\"", [](TempFolder& f) { return Write(f, "firmware.Hex", kGood); }, 0, ""},
        {"a name with a trailing blank", [](TempFolder& f) { return Write(f, "firmware.hex ", kGood); }, 3,
         "the name must end in \".hex\""},
        {"a non-ASCII name", [](TempFolder& f) { return Write(f, "F\xC3\xBCrmwar\xC3\xA9.hex", kGood); }, 0, ""},
        {"a symbolic-link loop",
         [](TempFolder& f) {
             const std::string path = f.Path("loop.hex");
             std::filesystem::create_symlink(path, path);
             return path;
         },
         3, "loop.hex: it cannot be read: Too many levels of symbolic links"},
    };
}

void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}

void Note(const std::string& name, const ProcessResult& dry, const ProcessResult& run, bool reachedDevice)
{
    const char* file = std::getenv("QUILLON_BAD_FILE_MATRIX");
    if (!file) return;
    std::ofstream out(file, std::ios::app);
    std::string seen = WhatTheUserSees(run);
    if (seen.size() > 160) seen = seen.substr(0, 157) + "...";
    out << "| " << name << " | " << seen << " | " << dry.ExitStatus.value_or(-1) << " | " << run.ExitStatus.value_or(-1)
        << " | " << (reachedDevice ? "the upgrade" : "nothing") << " |\n";
}

class BadFileMatrix : public ::testing::TestWithParam<BadFile> {
protected:
    TempFolder folder{"quillon-bad-files"};
};

TEST_P(BadFileMatrix, IsRefusedClearlyOrTakenAsTheFormatSays)
{
    const BadFile& c = GetParam();
    const std::string path = c.make(folder);

    const ProcessResult dry = RunProcess(kFlash, {"--dry-run", path}, kPatienceMs);
    ASSERT_TRUE(dry.ExitStatus.has_value());
    EXPECT_EQ(*dry.ExitStatus, c.status) << dry.Err;
    if (c.status != 0) {
        EXPECT_NE(dry.Err.find(c.says), std::string::npos) << dry.Err;
    }

    DevsimProcess device(kDevsim, {"--log", folder.Path("device.log"), "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const ProcessResult run = RunProcess(kFlash, {"--port", device.Path(), path}, kPatienceMs);
    // An upgrade ends with the finish command, which ends the device: stopped at once, it
    // might not have read the command yet. A refused file leaves it waiting.
    if (c.status == 0)
        EXPECT_EQ(device.WaitForExit(), 0) << "the device did not end after the finish command";
    else
        device.Stop();
    const std::string log = ReadFile(folder.Path("device.log"));
    Note(c.name, dry, run, !log.empty());
    ASSERT_TRUE(run.ExitStatus.has_value());
    EXPECT_EQ(*run.ExitStatus, c.status) << run.Out << run.Err;
    if (c.status != 0) {
        EXPECT_NE((run.Out + run.Err).find(c.says), std::string::npos) << run.Out << run.Err;
        EXPECT_EQ(log, "") << "nothing reaches the device, not even the probe";
    } else {
        EXPECT_NE(log.find("X99Y"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileMatrix, ::testing::ValuesIn(Cases()), NameOfCase());

// As root every file can be read; the unprivileged user cannot read this one.
TEST(BadFileMatrixAsUser, AFileWithoutReadPermission)
{
    if (access("/usr/bin/setpriv", X_OK) != 0 || geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
    TempFolder folder{"quillon-unreadable"};
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    const std::string path = folder.Write("secret.hex", kGood);
    chmod(path.c_str(), 0600);
    const ProcessResult dry =
        RunProcess("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", kFlash, "--dry-run", path},
                   kPatienceMs);
    ASSERT_TRUE(dry.ExitStatus.has_value());
    EXPECT_EQ(*dry.ExitStatus, 3) << dry.Err;
    EXPECT_NE(dry.Err.find("secret.hex: it cannot be read: Permission denied"), std::string::npos) << dry.Err;
    Note("a file without read permission (as an unprivileged user; dry run only)", dry, dry, false);
}

}  // namespace
}  // namespace quillon::test
