/*
 * Opens a pseudo-terminal pair and owns both descriptors until the object goes. The constructor
 * fills in the members only when every step has worked; otherwise they stay at -1, and the other
 * methods then close nothing and report 0. HangUp closes the master alone, while the slave stays
 * open until destruction.
 */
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
        // The flags are read first so that O_NONBLOCK is added to them and replaces none. A
        // blocking master would hold up the caller whenever the line is full or has nothing to
        // read.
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
    // A failed query counts as nothing unread, so a caller that waits for 0 does not wait on an
    // error.
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &count) != 0) return 0;
    return count;
}

void PseudoTerminal::HangUp()
{
    if (master_ >= 0) close(master_);
    // Makes a second call harmless, such as the destructor's after an earlier hang-up: the number
    // may belong to another file by then.
    master_ = -1;
}

unsigned PseudoTerminal::LineRate() const
{
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) return 0;
    // The speed constants are codes, not numbers.
    static constexpr struct {
        speed_t Code;
        unsigned Rate;
    } kRates[] = {{B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
                  {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
                  {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                  {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    const speed_t code = cfgetospeed(&settings);
    for (const auto& rate : kRates)
        if (rate.Code == code) return rate.Rate;
    // A speed outside the table gives the same 0 as settings that cannot be read.
    return 0;
}

}  // namespace quillon::devsim
