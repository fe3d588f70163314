#pragma once
// The platform on POSIX: timers and ports on the loop that runs them (platform/posix/
// Reactor.h), ports by name (a terminal device, or a network port for tcp:// and
// rfc2217:// names), the machine's serial ports as sysfs lists them, USB adapters first,
// without the system's consoles (or the ports named on the command line), and the two
// message displays and the open-file dialog, which the front end supplies (a console
// prints and has no dialog, a window shows boxes and a dialog).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PortListing.h"
#include "platform/SystemConsoles.h"
#include "platform/posix/Reactor.h"

namespace quillon {

class PosixPlatform : public Platform {
public:
    using MessageDisplay = std::function<void(const std::string&)>;
    using FileDialog = std::function<std::optional<std::string>(const OpenDialog&)>;

    // What the machine says about its ports, as the platform asks it: the seam a test
    // replaces to give a machine of its own.
    struct Machine {
        std::function<std::vector<PortDescription>()> SerialPorts;  // as sysfs lists them
        std::function<std::vector<SystemConsole>()> Consoles;       // the system's consoles (/proc, /sys)
    };
    static Machine ThisMachine();

    // namedPorts: when not empty, the port list is exactly these names in this order.
    // Without a file dialog, every request for one is answered as cancelled.
    PosixPlatform(Reactor& reactor, MessageDisplay showException, MessageDisplay showMessage,
                  std::vector<std::string> namedPorts = {}, FileDialog openDialog = {},
                  Machine machine = ThisMachine());

    std::unique_ptr<Timer> NewTimer() override;
    std::unique_ptr<SerialPort> NewSerialPort() override;
    // Full device paths (/dev/ttyUSB0) in probing order: USB adapters first, each group in
    // natural order (ttyUSB2 before ttyUSB10), so the likeliest ports are probed first.
    // The system's consoles are left out: a probe written there would reach the kernel's
    // messages or a login prompt. Ports named are listed as named, consoles or not.
    std::vector<std::string> EnumComPorts() override;
    // The machine's serial ports with what the system knows of them, in probing order,
    // the system's consoles among them, marked with why the search leaves them out.
    static std::vector<PortDescription> MachinePorts(const Machine& machine = ThisMachine());
    void ShowException(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog& dialog) override;

private:
    Reactor& reactor_;
    MessageDisplay showException_;
    MessageDisplay showMessage_;
    FileDialog openDialog_;
    std::vector<std::string> namedPorts_;
    Machine machine_;
};

}  // namespace quillon
