#pragma once
// A file whose every write must outlast a power cut (the station's log): opened by its
// UTF-8 name to append to, and flushed through the system's caches onto the disk. One
// implementation per system: platform/posix/DiskFile.cpp (fsync), platform/win32/DiskFile.cpp
// (FlushFileBuffers).
#include <cstdio>
#include <string>

namespace quillon {

// Opens the file to append to, creating it when it is missing (and, where the system
// needs it, making the new name itself lasting); unbuffered, so that each fwrite reaches
// the system whole as it is made. Null, with the system's reason in `error`, when it
// cannot be opened.
std::FILE* OpenToAppend(const std::string& path, std::string& error);

// Returns once what was written to the file lies on the disk. A file that is on no disk
// (a pipe, a terminal, /dev/null) has nothing to flush: true. False, with the system's
// reason in `error`, when the system cannot say that the data is there.
bool FlushToDisk(std::FILE* file, std::string& error);

}  // namespace quillon
