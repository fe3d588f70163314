#pragma once
// What happens in a run, told by the logic as it happens, as values, to the one observer
// a face puts there (the command line, the station's page; the window shows its elements
// instead and sets none of these). Each is called from inside a handler once the state
// says it, but for Ended, which is told once the handler that ended the run has returned;
// an observer only takes note and never calls back into the logic.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/RunEnding.h"
#include "app/UpgradeState.h"
#include "link/Protocol.h"

namespace quillon {

// A page frame gone to the device.
struct SentPage {
    std::uint32_t Page = 0;     // its place in the transfer, from 1
    std::uint32_t Pages = 0;    // the pages the image makes
    std::uint16_t Address = 0;  // its page address
    bool Again = false;         // sent again: the device's reply to it was not understood
    std::string Because;        // for a page sent again: that reply line
};

// A line the device sent (an echo of what the tool wrote is no line of the device's).
struct HeardReply {
    protocol::ReplyKind Kind = protocol::ReplyKind::NotUnderstood;
    std::string Text;      // without its carriage return
    bool ActedOn = false;  // false: a line of a length the logic takes for noise
    // During a transfer: the line lets the next page go (the page sent last has its answer).
    bool PageAnswered = false;
};

// How the run ended, with what the faces need to word it.
struct RunOutcome {
    RunEnding Ending = RunEnding::None;
    std::optional<PortFault> Failure;  // the port's failure that ended it, when one did
    std::string FaultText;             // the message of the failure that ended it (a port's, or any other)
    std::string Port;                  // the port the device answered on, or the one probed last
    std::string BootVersion;           // once the device has answered its probe
    bool DeviceAnswered = false;       // the device answered the probe on a port of the run
    unsigned BaudRate = 0;             // the line rate the run used
    std::uint32_t PagesSent = 0;       // pages that went to the device, each counted once
    // What the device said last about the page sent last, since its first send: none when
    // it said nothing.
    std::optional<std::string> LastSaid;
    std::uint32_t NotProgrammed = 0;  // pages the device answered "N" for
    // The page sent last when the device sent its identity during the transfer, as a device
    // that has reset does (0: none), and whether it had answered that page before.
    std::uint32_t RestartedAtPage = 0;
    bool RestartedAfterAnswer = false;
    std::vector<std::string> EchoingPorts;  // the ports of this run whose line echoed
};

struct RunEvents {
    // A search pass begins: detection has listed these ports (none, when the list is
    // empty), and the pass probes them in this order.
    std::function<void(const std::vector<std::string>& ports)> PassStarted;
    // The probe is about to go to this port: it is opened next.
    std::function<void(const std::string& port)> PortTried;
    // The port could not be opened, or the probe not written to it: the pass goes on.
    std::function<void(const PortFault& refusal)> PortRefused;
    // The device's boot software has answered on this port, with this identity line and
    // version: the upgrade goes on there.
    std::function<void(const std::string& port, const std::string& identity, const std::string& version)> DeviceFound;
    // The line of this port echoes what the tool writes (a half-duplex adapter): the echo
    // is left aside and what the device says behind it is heard. Told once a port and run.
    std::function<void(const std::string& port)> Echoes;
    // A page frame has gone to the device (told once its page text is out).
    std::function<void(const SentPage& page)> PageSent;
    // The device has sent a line.
    std::function<void(const HeardReply& reply)> ReplyHeard;
    // The device answered "N" for this page: it did NOT program it; the transfer goes on.
    std::function<void(std::uint32_t page)> NotProgrammed;
    // What the port has to say that is no failure (a line setting the other end of a
    // network port did not acknowledge).
    std::function<void(const std::string& note)> PortNoted;
    // The device has taken the last page: the finish command follows.
    std::function<void()> LastPageTaken;
    // The run has ended so: once the handler that ended it has returned.
    std::function<void(const RunOutcome& outcome)> Ended;
};

}  // namespace quillon
