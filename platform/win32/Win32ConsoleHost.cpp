// The console host on Windows (platform/ConsoleHost.h): the event loop of
// platform/win32/EventLoop.h, which hears Ctrl-C, Ctrl-Break and the console window
// closing; the Win32 platform; SHA-256 from Windows' own cryptography (BCrypt); and the
// console itself, set up for what the command line prints: UTF-8, and a progress line
// that redraws itself ("\r\x1b[K"), which a console of Windows 10 and later understands
// once asked (virtual terminal processing) and an older one gets as a carriage return and
// spaces.
#include <windows.h>
// After windows.h:
#include <bcrypt.h>
#include <shellapi.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "platform/ConsoleHost.h"
#include "platform/win32/EraseLineAsSpaces.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/PortList.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32Text.h"

namespace quillon {

namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;  // Windows 10 1511 and later
#endif

class Win32ConsoleHost : public ConsoleHost {
public:
    Win32ConsoleHost()
    {
        loop_.StopRequested = [this] {
            if (StopRequested) StopRequested();
        };
        loop_.HearConsoleStops();
        // The console's own, put back at the end: the console window outlives the program.
        originalCodePage_ = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(output, &mode) &&
            !SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            eraseFilter_ = std::make_unique<EraseLineAsSpaces>(*std::cout.rdbuf(), OutputColumns());
            plainOutput_ = std::cout.rdbuf(eraseFilter_.get());
        }
    }
    ~Win32ConsoleHost() override
    {
        std::cout.flush();
        if (plainOutput_ != nullptr) std::cout.rdbuf(plainOutput_);
        if (originalCodePage_ != 0) SetConsoleOutputCP(originalCodePage_);
    }
    Win32ConsoleHost(const Win32ConsoleHost&) = delete;
    Win32ConsoleHost& operator=(const Win32ConsoleHost&) = delete;

    std::unique_ptr<Platform> NewPlatform(std::vector<std::string> namedPorts) override
    {
        return std::make_unique<Win32Platform>(loop_, nullptr, nullptr, std::move(namedPorts));
    }
    std::vector<PortDescription> MachinePorts() override { return MachineSerialPorts(); }

    int Run() override { return loop_.Run(); }
    void Quit(int status) override { loop_.Quit(status); }
    void Post(std::function<void()> task) override { loop_.Post(std::move(task)); }

    std::string Sha256(const std::vector<std::uint8_t>& bytes) override
    {
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        BCRYPT_HASH_HANDLE hash = nullptr;
        unsigned char digest[32];
        bool done = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
                    BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
        for (std::size_t at = 0; done && at < bytes.size();) {
            const auto chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1 << 30));
            done = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), chunk, 0));
            at += chunk;
        }
        done = done && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
        if (hash != nullptr) BCryptDestroyHash(hash);
        if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
        if (!done) throw std::runtime_error("Windows' SHA-256 (BCrypt) is not available");
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char byte : digest) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        return hex;
    }

    std::vector<std::uint8_t> RandomBytes(std::size_t count) override
    {
        // The system's preferred generator (BCrypt), as for the hash.
        std::vector<std::uint8_t> bytes(count);
        if (count > 0 && !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(count),
                                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw std::runtime_error("Windows' random source (BCryptGenRandom) is not available");
        return bytes;
    }

    bool OutputIsTerminal() override
    {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
    }

    unsigned OutputColumns() override
    {
        CONSOLE_SCREEN_BUFFER_INFO screen{};
        if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen)) return 0;
        return static_cast<unsigned>(screen.srWindow.Right - screen.srWindow.Left + 1);
    }

private:
    Win32EventLoop loop_;
    UINT originalCodePage_ = 0;  // 0: no console
    std::unique_ptr<EraseLineAsSpaces> eraseFilter_;
    std::streambuf* plainOutput_ = nullptr;
};

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char* argv[])
{
    // The command line as Windows has it, in UTF-16: argv holds it in the ANSI code page,
    // which cannot hold every file name.
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) arguments.push_back(Utf8Text(wide[i]));
        LocalFree(wide);
        return arguments;
    }
    return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<ConsoleHost> NewConsoleHost(int, char*[])
{
    return std::make_unique<Win32ConsoleHost>();
}

}  // namespace quillon
