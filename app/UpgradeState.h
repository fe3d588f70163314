#pragma once
// The state through which all handlers of one upgrade cooperate: one handler sets a
// flag, a later tick of another handler tests and clears it. One object per window,
// never global, so tests and side-by-side upgrades each have their own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/RunEnding.h"
#include "image/PageAssembly.h"
#include "link/ReplyCollector.h"
#include "platform/PortError.h"

namespace quillon {

// Codes of PendingStep: the action of the sequencer's next tick.
enum StepCode : std::uint8_t {
    StepNone = 0,
    StepDetect = 1,
    StepConnect = 2,
    StepPrepare = 3,
    StepLoad = 4,
    StepFinish = 5,
};

// What the device has said about the page sent last, since that page first went out.
enum class PageAnswer : std::uint8_t {
    Nothing,        // no reply line at all
    ErrorReply,     // the error reply ":"
    NotUnderstood,  // a reply line the tool does not understand, or a line of another length
};

// A port operation that failed under a run, as values: the operation, the port it was
// done on (empty for the list of ports), the system's error number and its explanation.
struct PortFault {
    PortOperation Operation = PortOperation::Read;
    std::string Port;
    int ErrorCode = 0;
    std::string Explanation;
    PortFailureKind Kind = PortFailureKind::Other;
};

// The page assembly's fields (PageFill, CarryBuffer, ReadPointer, ...) and the reply
// line's (ReplyLine, ReplyLength, ReplyLineOpen) are members too.
struct UpgradeState : PageAssembly, ReplyCollection {
    // Port discovery. Every listed port is kept and probed, however many there are.
    std::vector<std::string> PortNames;
    std::uint32_t PortCount = 0;
    std::uint32_t PortIndex = 0;
    bool ProbeArmed = false;
    // This pass's probes: those sent, and the ports that could not be opened or written.
    std::uint32_t PassProbes = 0;
    std::uint32_t PassPortFailures = 0;

    // Device replies. The port session (SerialPort::Session) in which ReplyLine was
    // collected: characters from an earlier opening or another port never open a reply
    // of this one.
    std::uint64_t ReplySession = 0;
    bool DeviceReady = false;
    bool SkipNextTick = false;
    bool ResendPage = false;
    std::string ResendBecause;  // the reply line that asked for the resend

    // Loaded image: the whole HEX file as read; the page assembly reads it.
    std::vector<std::uint8_t> ImageStorage;
    bool FileNameError = false;
    bool FileMissing = false;
    bool FileInvalid = false;      // the image was refused by the load-time check
    std::string InvalidFileText;   // why the image was refused, whole: "Invalid HEX file: line 7: ..."
    std::string InvalidFileBrief;  // the status text for it: "Invalid HEX file: line 7"
    bool TransferActive = false;

    // The transfer's pages: how many the loaded image makes, how many have gone to the
    // device (each counted once, at its first send), and what the device has said about
    // the page sent last. The page time-out runs from that page's first send.
    std::uint32_t ImagePages = 0;
    std::uint32_t PagesSent = 0;
    PageAnswer LastPageAnswer = PageAnswer::Nothing;
    // The line the device sent last since that page's first send (a line of any length;
    // an echo is none), if any.
    std::optional<std::string> LastSaid;

    // Sequencing.
    std::uint8_t PendingStep = StepNone;

    // What the run has found out, as values for the front ends: the port the device
    // answered on, its boot software version, and how the run ended.
    std::string AnsweredPort;
    std::string BootVersion;
    std::string IdentityLine;  // the device's identity reply, whole
    // The message of the last failure shown in this run's error box.
    std::string FaultText;
    RunEnding Ending = RunEnding::None;
    // The port's failure that ended the run, when one did.
    std::optional<PortFault> Failure;
    // Pages the device answered "N" (NOT programmed) for: the transfer goes on, but the
    // run ends in ERROR.
    std::uint32_t NotProgrammedPages = 0;
    // The page sent last when the device sent its identity during the transfer, as a device
    // that has reset into its boot software does (0: none in this run), and whether it had
    // answered that page before: the identity came after the answer, not as it.
    std::uint32_t RestartedAtPage = 0;
    bool RestartedAfterAnswer = false;
    // The ports of this run whose line echoed what the tool wrote.
    std::vector<std::string> EchoingPorts;
};

}  // namespace quillon
