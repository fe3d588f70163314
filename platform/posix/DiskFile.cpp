// The POSIX file that outlasts a power cut: fsync, and fsync of the folder for a new name.
#include "platform/DiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quillon {

namespace {

// A name made in a folder lasts once the folder itself is on the disk.
void FlushFolderOf(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // a folder the system cannot flush keeps the name all the same
    close(fd);
}

}  // namespace

std::FILE* OpenToAppend(const std::string& path, std::string& error)
{
    struct stat before {};
    const bool existed = stat(path.c_str(), &before) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (!file) {
        error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (!existed) FlushFolderOf(path);
    return file;
}

bool FlushToDisk(std::FILE* file, std::string& error)
{
    if (std::fflush(file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (fsync(fileno(file)) == 0) return true;
    // A pipe, a terminal or a device like /dev/null: nothing to put on a disk.
    if (errno == EINVAL || errno == EROFS) return true;
    error = std::strerror(errno);
    return false;
}

}  // namespace quillon
