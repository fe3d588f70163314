#pragma once
// An X server of its own for window tests and measures: Xvfb on the first free display
// number (it picks the number itself, so runs side by side never collide), and the
// programs run on it. Plain POSIX; every wait has a time-out.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace quillon::test {

class VirtualDisplay {
public:
    VirtualDisplay();  // 1024 x 768 pixels, 24 bits
    // A display that runs already (":3"), used as it is: nothing started or stopped.
    explicit VirtualDisplay(std::string running) : name_(std::move(running)) {}
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"; empty when Xvfb could not be started.
    const std::string& Name() const { return name_; }

    // Runs a program found on the PATH on this display, to its end.
    ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs) const;
    // Starts a program on this display in the folder, with Qt's X11 platform, its output
    // into the given descriptors; its process id, or -1.
    pid_t Start(const std::string& binary, const std::vector<std::string>& arguments, const std::string& folder,
                int out, int err) const;

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace quillon::test
