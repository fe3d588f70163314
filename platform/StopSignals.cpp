/*
 * Blocks both signals before making the descriptor, as an unblocked one would be delivered the
 * usual way instead of waiting to be read.
 */
#include "platform/StopSignals.h"

#include <sys/signalfd.h>

#include <csignal>

namespace quillon {

int WatchStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) return -1;
    return signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace quillon
