#pragma once
// The command line of quillon-flash, read with CLI11: every usage error becomes one line
// of text that leads with what is wrong, and exit status 2, never an exit from inside the
// parser. Options may come anywhere among the arguments; "--" ends them.
#include <optional>
#include <string>
#include <vector>

#include "station/StationAccess.h"

namespace quillon {

struct FlashOptions {
    std::string File;
    // The bare arguments, for the logic: it takes a line rate from those that name one.
    std::vector<std::string> Arguments;
    // --port, in the order given: port names, and usb:VID:PID[:SERIAL] for the adapters
    // that match (already checked to be readable).
    std::vector<std::string> Ports;
    bool DryRun = false;
    bool Identify = false;       // probe only: which device answers where, and its boot software
    double TimeoutSeconds = 10;  // the longest the transfer waits for the device to take a page
    // The fast road (each command and page as soon as the device's answer allows it) or,
    // with --window-timing, the window's own pauses and ticks.
    bool WindowTiming = false;
    unsigned PrepareWaitMs = 500;  // from the prepare command to the first page, on the fast road
    unsigned Rate = 0;             // the RATE given; 0: none (the default rate)
    bool Quiet = false;
    bool Verbose = false;
    bool Json = false;
    bool Gang = false;  // a run per port, side by side
    // How long to search, pass after pass, for a device: 0 for one pass; with --repeat and
    // no --wait, for ever.
    double WaitSeconds = 0;
    bool Repeat = false;
    // Attempts on a device whose upgrade failed for a reason that may pass, from the probe.
    unsigned Attempts = 1;
    // A device whose boot software answers with another version is refused; empty: any.
    std::string ExpectBoot;
    std::string LogPath;     // --log: each device's record is appended to this file
    std::string TracePath;   // --trace: every byte over the ports goes to this file
    bool TraceFull = false;  // --trace-full: page texts whole, not as their header
    // --serve: the address of the station's page; none: not served.
    std::optional<station::ServeAddress> Serve;
};

struct FlashCommandLine {
    enum class Action { Upgrade, Identify, DryRun, ListPorts, Help, Version, UsageError };
    Action What = Action::UsageError;
    FlashOptions Options;
    std::string Error;  // for UsageError: what is wrong, one sentence without the program's name
};

// arguments: the whole command line in UTF-8, the program's name first.
FlashCommandLine ParseFlashCommandLine(const std::vector<std::string>& arguments);

std::string FlashHelpText();
std::string FlashVersionText();

}  // namespace quillon
