#include "tools/devsim/PseudoTerminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillon::devsim {

PseudoTerminal::PseudoTerminal()
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error_ = std::string("openpty: ") + std::strerror(errno);
        return;
    }
    // Raw at once (TCSANOW): flushing would throw away bytes already queued. Without
    // raw mode the line discipline would turn the carriage returns of replies into
    // line feeds and echo what the tool writes.
    termios settings{};
    const char* path = ttyname(slave);
    if (!path || tcgetattr(slave, &settings) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
    } else {
        cfmakeraw(&settings);
        const int flags = fcntl(master, F_GETFL);
        if (tcsetattr(slave, TCSANOW, &settings) != 0 || flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
            error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        }
    }
    if (!error_.empty()) {
        close(master);
        close(slave);
        return;
    }
    slavePath_ = path;
    master_ = master;
    slave_ = slave;
}

PseudoTerminal::~PseudoTerminal()
{
    HangUp();
    if (slave_ >= 0) close(slave_);
}

int PseudoTerminal::UnreadBySlave() const
{
    int count = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &count) != 0) return 0;
    return count;
}

void PseudoTerminal::HangUp()
{
    if (master_ >= 0) close(master_);
    master_ = -1;
}

}  // namespace quillon::devsim
