// The Windows file that outlasts a power cut: opened by its UTF-16 name, FlushFileBuffers.
#include "platform/DiskFile.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/Win32Text.h"

namespace quillon {

std::FILE* OpenToAppend(const std::string& path, std::string& error)
{
    // NTFS keeps a new name in its journal: no folder to flush.
    std::FILE* file = _wfopen(WideText(path).c_str(), L"ab");
    if (!file) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool FlushToDisk(std::FILE* file, std::string& error)
{
    if (std::fflush(file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (FlushFileBuffers(handle)) return true;
    const DWORD code = GetLastError();
    // A console, a pipe or the NUL device: nothing to put on a disk.
    if (code == ERROR_INVALID_HANDLE || code == ERROR_INVALID_FUNCTION) return true;
    error = SystemErrorText(code);
    return false;
}

}  // namespace quillon
