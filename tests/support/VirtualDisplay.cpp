/*
 * Starts Xvfb as a child process, reads the display number it chose from a pipe, and gives that
 * number to other programs through the DISPLAY variable. The name is set only once a whole line
 * has arrived, so a failed start or a time-out leaves it empty. The destructor ends the child
 * whether or not a name was read.
 */
#include "tests/support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace quillon::test {
namespace {

constexpr int kDisplayFd = 3;  // where Xvfb writes the number it chose

}  // namespace

VirtualDisplay::VirtualDisplay()
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, quiet, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, quiet, STDERR_FILENO);
    // A descriptor above the one it is copied to, so that the copy clears close-on-exec.
    const int writeEnd = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
    close(pipeFds[1]);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, kDisplayFd);
    std::vector<std::string> words{"Xvfb",      "-displayfd", std::to_string(kDisplayFd), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A failed spawn leaves the process id unspecified, so it is put back to -1, which the read
    // loop and the destructor take as no child.
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, an early exit of Xvfb shows as end of file on the pipe,
    // and the loop below stops at once instead of waiting out its time.
    close(writeEnd);
    close(quiet);

    // The display number, then a line feed.
    std::string number;
    const long long deadline = MonotonicMs() + kPatienceMs;
    pollfd watched{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0) {
        // The wait is worked out afresh for each byte against one deadline, so slow output cannot
        // stretch it. The bytes '9', '9' and a line feed give ":99".
        const long long left = deadline - MonotonicMs();
        if (left <= 0 || poll(&watched, 1, static_cast<int>(left)) <= 0 || read(pipeFds[0], &c, 1) != 1) break;
        if (c == '\n') {
            name_ = ":" + number;
            break;
        }
        number += c;
    }
    close(pipeFds[0]);
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // SIGKILL cannot be caught or ignored, so it follows only when SIGTERM has not ended the child
    // within 5 seconds.
    if (!WaitForChild(pid_, 5000)) {
        kill(pid_, SIGKILL);
        WaitForChild(pid_, 5000);
    }
}

ProcessResult VirtualDisplay::Run(const std::string& program, const std::vector<std::string>& arguments,
                                  int timeoutMs) const
{
    std::vector<std::string> words{"DISPLAY=" + name_, program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunProcess("/usr/bin/env", words, timeoutMs);
}

pid_t VirtualDisplay::Start(const std::string& binary, const std::vector<std::string>& arguments,
                            const std::string& folder, int out, int err) const
{
    // env needs this order: its own option, then the variables, then the program. -C changes the
    // folder for the child only.
    std::vector<std::string> words{"-C", folder, "DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb", binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return StartProcess("/usr/bin/env", words, out, err);
}

}  // namespace quillon::test
