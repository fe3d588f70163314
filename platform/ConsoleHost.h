#pragma once
// What a program without a window (quillon-flash) asks of the machine it runs on, beyond
// the logic's platform: the event loop that runs the logic's timers and port events, a
// stop asked for by the user or the system, the machine's serial ports with what the
// system knows of them, a hash of the image, and what standard output is. One
// implementation per operating system (platform/posix/ on Linux, platform/win32/ on
// Windows), so that the command line's own sources include no toolkit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PortListing.h"

namespace quillon {

class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;

    // A platform for one instance of the logic: this machine's timers and ports. The port
    // list is exactly `namedPorts` when not empty, otherwise the machine's serial ports
    // in probing order without those MachinePorts marks as left out of the search. Its
    // message displays show nothing: the command line puts its own in front of them.
    virtual std::unique_ptr<Platform> NewPlatform(std::vector<std::string> namedPorts) = 0;
    // The machine's serial ports with what the system knows of them, in probing order;
    // those the search must leave alone (the system's consoles: a probe written there
    // would reach the kernel's messages or a login prompt; on Windows, Bluetooth ports,
    // which take seconds to open and fail without their paired device) are among them,
    // each marked with why (PortDescription::WhyLeftOut).
    virtual std::vector<PortDescription> MachinePorts() = 0;

    // Runs the event loop, one event at a time, until Quit; returns Quit's status. A Quit
    // that came before Run makes Run return at once.
    virtual int Run() = 0;
    virtual void Quit(int status) = 0;
    // Runs the task from the event loop, once the events already due have been handled.
    virtual void Post(std::function<void()> task) = 0;
    // Told between events, while Run runs, when the user or the system asks the program to
    // stop: SIGINT or SIGTERM; on Windows Ctrl-C, Ctrl-Break or the console window closing.
    std::function<void()> StopRequested;

    // The SHA-256 of the bytes: 64 lower-case hexadecimal digits.
    virtual std::string Sha256(const std::vector<std::uint8_t>& bytes) = 0;
    // `count` bytes from the system's cryptographic random source (the station page's
    // token); it throws std::runtime_error when the source cannot be read.
    virtual std::vector<std::uint8_t> RandomBytes(std::size_t count) = 0;
    // Whether standard output is a terminal (a console window), and its width in columns
    // (0 when unknown).
    virtual bool OutputIsTerminal() = 0;
    virtual unsigned OutputColumns() = 0;
};

// The program's arguments, the program's name first, in UTF-8 whatever the system's
// own encoding of them.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// This machine's host: made once, after the command line has been read, before the
// first platform; argc and argv as main() has them.
std::unique_ptr<ConsoleHost> NewConsoleHost(int argc, char* argv[]);

}  // namespace quillon
