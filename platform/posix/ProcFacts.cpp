#include "platform/posix/ProcFacts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace quillon {

namespace fs = std::filesystem;

namespace {

// The entries of a folder; as many as can be read (a process's folder in /proc goes
// away with the process, at any moment).
std::vector<fs::path> Entries(const std::string& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        entries.push_back(entry->path());
    return entries;
}

// The numeric entries of /proc: the running processes.
std::vector<std::string> ProcessIds()
{
    std::vector<std::string> ids;
    for (const fs::path& entry : Entries("/proc")) {
        const std::string name = entry.filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ids.push_back(name);
    }
    return ids;
}

// The words of a process's command line, which /proc keeps apart by NUL characters.
std::vector<std::string> CommandWords(const std::string& pid)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : FileText("/proc/" + pid + "/cmdline")) {
        if (c != '\0') {
            word += c;
            continue;
        }
        words.push_back(std::move(word));
        word.clear();
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string CommandName(const std::string& pid)
{
    std::ifstream file("/proc/" + pid + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

}  // namespace

std::string FileText(const std::string& path)
{
    // read(2), not a stream: a stream's buffer throws when a read fails (a process's file
    // in /proc whose process has ended since its opening gives ESRCH), past the stream.
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fd);
    return text;
}

std::string ResolvedPath(const std::string& path)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved.string();
}

std::vector<std::string> RunningProgramNames()
{
    std::vector<std::string> names;
    for (const std::string& pid : ProcessIds()) names.push_back(CommandName(pid));
    return names;
}

std::vector<SystemConsole> RunningConsoles()
{
    std::vector<ProcessCommand> processes;
    for (const std::string& pid : ProcessIds()) processes.push_back({pid, CommandWords(pid)});
    std::vector<SystemConsole> consoles =
        SystemConsoles(FileText("/proc/consoles"), FileText("/sys/class/tty/console/active"), processes);
    for (SystemConsole& console : consoles) console.Device = ResolvedPath(console.Device);
    return consoles;
}

std::vector<std::string> PortHolders(const std::string& device)
{
    const std::string target = ResolvedPath(device);
    std::vector<std::string> holders;
    const std::string self = std::to_string(getpid());
    for (const std::string& pid : ProcessIds()) {
        if (pid == self) continue;
        for (const fs::path& fd : Entries("/proc/" + pid + "/fd")) {
            std::error_code linkError;
            if (fs::read_symlink(fd, linkError) == target) {
                holders.push_back(CommandName(pid) + " (pid " + pid + ")");
                break;
            }
        }
    }
    return holders;
}

PortRefusal RefusalOf(const std::string& path)
{
    PortRefusal refusal;
    const std::string device = ResolvedPath(path);
    refusal.Permitted = access(device.c_str(), R_OK | W_OK) == 0;
    if (refusal.Permitted) refusal.Holders = PortHolders(device);
    return refusal;
}

}  // namespace quillon
