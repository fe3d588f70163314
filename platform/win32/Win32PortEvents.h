#pragma once
// What the Win32 ports give their events (platform/PortEvents.h): posting to the event
// loop, and the failure of a call on a port that is not open.
#include <windows.h>

#include <functional>

#include "platform/PortError.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32Text.h"

namespace quillon {

inline std::function<void(std::function<void()>)> PostTo(Win32EventLoop& loop)
{
    return [&loop](std::function<void()> task) { loop.Post(std::move(task)); };
}

inline PortError NotOpenFailure(PortOperation operation)
{
    return PortError(operation, ERROR_INVALID_HANDLE, SystemErrorText(ERROR_INVALID_HANDLE));
}

}  // namespace quillon
