#pragma once
// What the upgrade logic asks of the machine and the window toolkit, besides the
// window's elements: timers, the serial port, the list of serial ports, and the two
// message displays and the open-file dialog.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "platform/Timer.h"

namespace quillon {

// The open-file dialog as the window keeps it between runs of the dialog.
struct OpenDialog {
    std::string Filter;    // one filter, "description (*.ext)"
    std::string FileName;  // the full path it last returned; empty at first
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual std::unique_ptr<Timer> NewTimer() = 0;
    virtual std::unique_ptr<SerialPort> NewSerialPort() = 0;

    // The machine's serial ports in the order they are to be probed; the logic probes
    // them in this order.
    // Throws PortError("Registry error", ...) when the list cannot be read.
    virtual std::vector<std::string> EnumComPorts() = 0;

    // The modal error box for an exception that escaped a handler.
    virtual void ShowException(const std::string& message) = 0;
    // The modal message box with an OK button.
    virtual void ShowMessage(const std::string& message) = 0;
    // Shows the modal open-file dialog with the file it last returned; the chosen file's
    // full path, or nothing when the user cancelled or closed it. Timers and receive
    // events go on while it is open.
    virtual std::optional<std::string> ExecuteOpenDialog(const OpenDialog& dialog) = 0;
};

}  // namespace quillon
