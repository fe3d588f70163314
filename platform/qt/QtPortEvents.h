#pragma once
// What the Qt ports give their events (platform/PortEvents.h): posting to Qt's event loop,
// and the failure of a call on a port that is not open.
#include <QObject>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/PortError.h"

namespace quillon {

// The task runs once the events already due have been handled, and not at all once the
// context object has gone.
inline std::function<void(std::function<void()>)> PostTo(QObject& context)
{
    return [&context](std::function<void()> task) {
        QMetaObject::invokeMethod(&context, std::move(task), Qt::QueuedConnection);
    };
}

inline PortError NotOpenFailure(PortOperation operation)
{
    return PortError(operation, EBADF, std::strerror(EBADF));
}

}  // namespace quillon
