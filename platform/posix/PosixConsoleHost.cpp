// The console host on POSIX (platform/ConsoleHost.h): the poll loop of
// platform/posix/EventLoop.h, which hears SIGINT and SIGTERM once it runs; the POSIX
// platform; SHA-256 from nettle, the cryptographic library GnuTLS is built on (its
// libnettle is a few hundred kilobytes, where OpenSSL's libcrypto would be the largest
// library the program loads); and the terminal as the system describes it.
#include <nettle/sha2.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/ConsoleHost.h"
#include "platform/posix/EventLoop.h"
#include "platform/posix/PosixPlatform.h"

namespace quillon {

namespace {

class PosixConsoleHost : public ConsoleHost {
public:
    PosixConsoleHost()
    {
        loop_.StopRequested = [this] {
            if (StopRequested) StopRequested();
        };
    }

    std::unique_ptr<Platform> NewPlatform(std::vector<std::string> namedPorts) override
    {
        return std::make_unique<PosixPlatform>(loop_, nullptr, nullptr, std::move(namedPorts));
    }
    std::vector<PortDescription> MachinePorts() override { return PosixPlatform::MachinePorts(); }

    int Run() override
    {
        // Heard from the start of the loop, as the program's work starts there: before it,
        // SIGINT and SIGTERM end the program as they would any other.
        loop_.HearStopSignals();
        return loop_.Run();
    }
    void Quit(int status) override { loop_.Quit(status); }
    void Post(std::function<void()> task) override { loop_.Post(std::move(task)); }

    std::string Sha256(const std::vector<std::uint8_t>& bytes) override
    {
        sha256_ctx context;
        sha256_init(&context);
        sha256_update(&context, bytes.size(), bytes.data());
        std::uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_digest(&context, sizeof digest, digest);
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint8_t byte : digest) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        return hex;
    }

    std::vector<std::uint8_t> RandomBytes(std::size_t count) override
    {
        // The kernel's source, which blocks only until it has been seeded at boot.
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t got = 0; got < count;) {
            const ssize_t read = getrandom(bytes.data() + got, count - got, 0);
            if (read < 0 && errno == EINTR) continue;
            if (read <= 0) throw std::runtime_error("the system's random source (getrandom) cannot be read");
            got += static_cast<std::size_t>(read);
        }
        return bytes;
    }

    bool OutputIsTerminal() override { return isatty(STDOUT_FILENO) == 1; }
    unsigned OutputColumns() override
    {
        winsize size{};
        if (!OutputIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
        return size.ws_col;
    }

private:
    PosixEventLoop loop_;
};

}  // namespace

std::unique_ptr<ConsoleHost> NewConsoleHost(int, char*[])
{
    return std::make_unique<PosixConsoleHost>();
}

}  // namespace quillon
