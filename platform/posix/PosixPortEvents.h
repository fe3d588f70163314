#pragma once
// What the POSIX ports give their events (platform/PortEvents.h): posting to the loop
// that runs them, and the failure of a call on a port that is not open.
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/PortError.h"
#include "platform/posix/Reactor.h"

namespace quillon {

inline std::function<void(std::function<void()>)> PostTo(Reactor& reactor)
{
    return [&reactor](std::function<void()> task) { reactor.Post(std::move(task)); };
}

inline PortError NotOpenFailure(PortOperation operation)
{
    return PortError(operation, EBADF, std::strerror(EBADF));
}

}  // namespace quillon
