#include "platform/posix/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <system_error>

namespace quillon {

namespace {

// What the handler reads: the write ends of the watchers' pipes (-1: a free place), and
// how many handlers are at work, so that a watcher that goes waits for them before it
// closes its pipe. Lock-free atomics, which a signal handler may use.
constexpr int kPlaces = 8;
std::atomic<int> gPipes[kPlaces] = {-1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gHandling{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Installing and restoring the handlers, outside any handler.
std::mutex gInstalling;
int gWatchers = 0;
struct sigaction gOldInterrupt {};
struct sigaction gOldTerminate {};

extern "C" void HeardStop(int signal)
{
    const int saved = errno;
    ++gHandling;
    const char byte = static_cast<char>(signal);
    for (std::atomic<int>& place : gPipes) {
        const int fd = place.load();
        if (fd >= 0) (void)!write(fd, &byte, 1);  // a full pipe has enough to tell already
    }
    --gHandling;
    errno = saved;
}

void MakeNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

}  // namespace

StopSignals::StopSignals()
{
    int ends[2];
    if (pipe(ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    read_ = ends[0];
    write_ = ends[1];
    MakeNonBlocking(read_);
    MakeNonBlocking(write_);

    const std::lock_guard<std::mutex> lock(gInstalling);
    for (int i = 0; i < kPlaces && slot_ < 0; ++i) {
        int free = -1;
        if (gPipes[i].compare_exchange_strong(free, write_)) slot_ = i;
    }
    if (slot_ < 0) {
        close(read_);
        close(write_);
        throw std::system_error(EMFILE, std::generic_category(), "stop signal watchers");
    }
    if (gWatchers++ > 0) return;
    struct sigaction heard {};
    heard.sa_handler = HeardStop;
    sigemptyset(&heard.sa_mask);
    // Calls the signal interrupts are taken up again; poll, which is not, is told EINTR.
    heard.sa_flags = SA_RESTART;
    sigaction(SIGINT, &heard, &gOldInterrupt);
    sigaction(SIGTERM, &heard, &gOldTerminate);
}

StopSignals::~StopSignals()
{
    {
        const std::lock_guard<std::mutex> lock(gInstalling);
        gPipes[slot_] = -1;
        if (--gWatchers == 0) {
            sigaction(SIGINT, &gOldInterrupt, nullptr);
            sigaction(SIGTERM, &gOldTerminate, nullptr);
        }
    }
    // A handler that read this pipe's end before it was taken out writes no more once it
    // has ended (on this thread it has ended already: it ran to its end before we went on).
    while (gHandling.load() > 0) {
    }
    close(read_);
    close(write_);
}

int StopSignals::Take()
{
    int count = 0;
    char bytes[64];
    for (ssize_t got; (got = read(read_, bytes, sizeof bytes)) > 0;) count += static_cast<int>(got);
    return count;
}

}  // namespace quillon
