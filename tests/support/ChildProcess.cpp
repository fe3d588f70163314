#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

extern char** environ;

namespace quillon::test {

long long MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

pid_t StartProcess(const std::string& binary, const std::vector<std::string>& arguments, int out, int err)
{
    // These actions run in the child. dup2 makes a copy without the close-on-exec flag, so stdout
    // and stderr survive the exec while descriptors opened with O_CLOEXEC do not.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    std::vector<std::string> words{binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete before this loop and
    // outlive the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

namespace {

// Reads the descriptors until each is closed (or fails, as a pseudo-terminal's master does
// once the program has ended), the program has ended, or the time-out passes; kills the
// program at the time-out. Once the program has ended, what it wrote is read and no more is
// awaited: a process it started may hold the descriptors open long after it (under Wine,
// the desktop process that the first program to need it starts, with that program's output
// as its own). Then fills in its status and times.
void Collect(pid_t pid, long long start, int timeoutMs, int outFd, int errFd, ProcessResult& result)
{
    pollfd pipes[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.Out, &result.Err};
    int open = 2;
    bool killed = false;
    bool ended = false;
    int status = 0;
    rusage usage{};
    // How often the wait for output looks whether the program has ended.
    constexpr long long kLookMs = 50;
    while (open > 0) {
        const long long left = start + timeoutMs - MonotonicMs();
        if (left <= 0 && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        // Ended: what it wrote waits in the pipes; take it without waiting for more.
        const int ready = poll(pipes, 2, ended ? 0 : static_cast<int>(std::clamp<long long>(left, 0, kLookMs)));
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0 && ended) break;
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || !(pipes[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(pipes[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                pipes[i].fd = -1;
                --open;
            }
        }
        if (!ended && wait4(pid, &status, WNOHANG, &usage) == pid) ended = true;
    }

    while (!ended && wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.ElapsedMs = MonotonicMs() - start;
    result.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!killed && WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
}

}  // namespace

std::optional<int> WaitForChild(pid_t pid, int timeoutMs)
{
    const long long deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        // A child ended by SIGKILL, signal 9, gives 137.
        if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0 && errno != EINTR) return std::nullopt;
        if (MonotonicMs() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& arguments, int timeoutMs)
{
    ProcessResult result;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    const long long start = MonotonicMs();
    const pid_t pid = StartProcess(binary, arguments, out[1], err[1]);
    // While the parent holds a write end, the pipe never reports its end, and Collect would not
    // see that the child has finished.
    close(out[1]);
    close(err[1]);
    if (pid > 0) Collect(pid, start, timeoutMs, out[0], err[0], result);
    close(out[0]);
    close(err[0]);
    return result;
}

ProcessResult RunProcessOnTerminal(const std::string& binary, const std::vector<std::string>& arguments, int timeoutMs,
                                   unsigned short columns)
{
    ProcessResult result;
    int master = -1;
    int terminal = -1;
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0) return result;
    // Set before the program starts, so that even its first line feed arrives as written and not
    // as a carriage return and line feed.
    termios raw{};
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(terminal, TCSANOW, &raw);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(master);
        close(terminal);
        return result;
    }
    const long long start = MonotonicMs();
    const pid_t pid = StartProcess(binary, arguments, terminal, err[1]);
    // The master reports a hang-up only when the last descriptor of the terminal side is closed,
    // this one included.
    close(terminal);
    close(err[1]);
    if (pid > 0) Collect(pid, start, timeoutMs, master, err[0], result);
    close(master);
    close(err[0]);
    return result;
}

}  // namespace quillon::test
