#pragma once
// The platform on the Win32 API: timers on the event loop, ports by name (a COM port, or
// a network port for tcp:// and rfc2217:// names), the machine's serial ports as the
// registry lists them, USB adapters first and Bluetooth ports left out (or the ports named
// on the command line), and
// the two message displays and the open-file dialog, which the front end supplies (a
// console prints and has no dialog, a window shows boxes and a dialog).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PortListing.h"
#include "platform/win32/EventLoop.h"

namespace quillon {

class Win32Platform : public Platform {
public:
    using MessageDisplay = std::function<void(const std::string&)>;
    using FileDialog = std::function<std::optional<std::string>(const OpenDialog&)>;
    // The machine's serial ports as MachinePorts describes them.
    using MachineList = std::function<std::vector<PortDescription>()>;

    // namedPorts: when not empty, the port list is exactly these names in this order.
    // Without a file dialog, every request for one is answered as cancelled.
    Win32Platform(Win32EventLoop& loop, MessageDisplay showException, MessageDisplay showMessage,
                  std::vector<std::string> namedPorts = {}, FileDialog openDialog = {},
                  MachineList machine = MachinePorts);

    std::unique_ptr<Timer> NewTimer() override;
    std::unique_ptr<SerialPort> NewSerialPort() override;
    // COM names (COM3) in probing order: USB adapters first, each group in natural order
    // (COM2 before COM10), so the likeliest ports are probed first. The ports the machine's
    // list marks as left out of the search (Bluetooth ports) are left out.
    std::vector<std::string> EnumComPorts() override;
    // The machine's serial ports with what the system knows of them, in probing order,
    // those the search leaves out among them, marked.
    static std::vector<PortDescription> MachinePorts();
    void ShowException(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog& dialog) override;

private:
    Win32EventLoop& loop_;
    MessageDisplay showException_;
    MessageDisplay showMessage_;
    FileDialog openDialog_;
    std::vector<std::string> namedPorts_;
    MachineList machine_;
};

}  // namespace quillon
