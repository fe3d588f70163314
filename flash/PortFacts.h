#pragma once
// What a user needs to know about a serial port, worked out from facts gathered about
// the machine (SystemProbe gathers them): its stable name, whether this user may open it,
// and, when a port cannot be opened or none is found, what to do about it. Plain
// functions over plain facts, so each case is a row of a table in the tests.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NetworkPortName.h"
#include "platform/PortListing.h"

namespace quillon {

// A link in /dev/serial/by-id and the device path it leads to.
struct ByIdLink {
    std::string Link;    // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
    std::string Device;  // /dev/ttyUSB0
};

// The stable name of a device, or empty when no link leads to it.
std::string ByIdNameOf(const std::string& device, const std::vector<ByIdLink>& links);

// Whether this user may open a port, and why not.
struct PortAccess {
    // Whether the system can tell any of this without opening the port: not on Windows,
    // whose ports are names in the registry, not files with an owner and a mode.
    bool Known = true;
    bool Exists = false;
    bool IsDevice = true;              // a character device, as every serial port is
    bool MayOpen = false;              // read and write allowed for this process
    std::string User;                  // this user's name
    std::string Owner;                 // the user that owns the device
    std::string Group;                 // the group that owns the device
    bool GroupMayOpen = false;         // the owning group may read and write it
    bool InGroup = false;              // this process has the group
    bool GroupListsUser = false;       // the group database lists the user: it takes effect at the next login
    std::vector<std::string> Holders;  // other programs that have it open: "minicom (pid 4711)"
};

// The programs known to take USB serial adapters away from other programs on Linux.
struct PortThieves {
    bool ModemManager = false;  // sends its own commands to new ports and may hold them
    bool Brltty = false;        // claims some adapters as braille displays
};

// "yes", or "no" and why: the owner, the group and whether the user is in it.
std::string AccessText(const PortAccess& access);

// One line of --list-ports: the path, then what is known, then access=...
//   /dev/ttyUSB0  by-id=/dev/serial/by-id/usb-...  usb=0403:6001  manufacturer="FTDI"
//   product="FT232R USB UART"  serial=A1B2C3  access=yes
// and, for a port the platform marks as one the search leaves out, console=... (a
// system's console) or bluetooth=... (a Bluetooth port) and that the search leaves it out.
std::string PortLine(const PortDescription& port, const std::string& byIdName, const PortAccess& access);

// Why the port cannot be opened (the system's error number `errorCode`), in sentences a
// user can act on.
std::vector<std::string> OpenFailureAdvice(const std::string& port, int errorCode, const PortAccess& access,
                                           const PortThieves& thieves);
// Windows' own error numbers that the advice tells apart.
namespace windows_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;
}  // namespace windows_error

// Why a COM port cannot be opened on Windows (its error number `errorCode`), in Windows'
// terms: the adapter and its driver, Device Manager, another program holding the port.
std::vector<std::string> WindowsOpenFailureAdvice(const std::string& port, int errorCode);
// When Windows lists no serial port the search probes; `leftOut`: the ports it left alone
// as Bluetooth ports.
std::vector<std::string> WindowsNoPortAdvice(const std::vector<std::string>& leftOut = {});

// When no serial port (or no adapter matching a usb: selector) was found; `leftOut`: the
// ports the search left alone as the system's consoles.
std::vector<std::string> NoPortAdvice(const PortThieves& thieves, const std::vector<std::string>& leftOut = {});
// When ports were probed at `baudRate` bit/s and no device answered: the commonest
// failure, and what to look at, likeliest first.
std::vector<std::string> NoAnswerAdvice(unsigned baudRate, const PortThieves& thieves);

// The line rates a RATE argument may name: the window's, its default, and the standard
// rates above it for boot software that runs faster. None for any other text.
std::optional<unsigned> CommandLineRate(std::string_view argument);
// The rates most boot software uses: "1200, 2400, ... or 115200".
std::string RatesText();
// Every rate: "1200, 2400, ... or 115200, or a higher standard rate: 230400, ... or 4000000".
std::string AllRatesText();
// A port on another machine (tcp://, rfc2217://): its --list-ports line, and what to do
// when a run on it ended with `status`; `noRfc2217`: the server took the connection but
// refused or did not answer the offer of RFC 2217, as a port served raw does.
std::string NetworkPortLine(const std::string& port);
std::vector<std::string> NetworkPortAdvice(int status, const std::string& port, bool noRfc2217 = false);
// Notes for --list-ports about programs that take adapters away.
std::vector<std::string> ThiefNotes(const PortThieves& thieves);

}  // namespace quillon
