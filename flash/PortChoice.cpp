/*
 * Settles which serial ports a command means, prints the port listing, and words the advice that
 * goes with a run's outcome. What it knows of the machine is passed in: a list of port
 * descriptions, and functions that tell a port's identity and access. ListPorts resolves names
 * through ChoosePorts, while AdviceFor starts from a run's result and draws on NoPortAdviceFor and
 * OpenFailuresAdvice. No state is kept between calls.
 */
#include "flash/PortChoice.h"

#include <algorithm>
#include <cerrno>

#include "flash/ExitStatus.h"
#include "flash/Joined.h"
#include "platform/NetworkPortName.h"
#include "platform/Texts.h"

namespace quillon {

// Takes the names in the order given: a USB selector expands to the ports it matches, and any
// other name is taken as a port without being looked up in machine. Ports are compared by
// identity, so two paths to one device are chosen once, under the path that came first. If
// "/dev/ttyUSB0" and then a link to it are named, Ports holds "/dev/ttyUSB0" alone and SameDevice
// holds the pair of the link and "/dev/ttyUSB0".
PortChoice ChoosePorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine,
                       const std::function<std::string(const std::string&)>& identity)
{
    PortChoice choice;
    std::vector<std::string> devices;  // the identity of each port chosen, in the same order
    auto add = [&](const std::string& port) {
        const std::string device = identity(port);
        const auto known = std::find(devices.begin(), devices.end(), device);
        if (known == devices.end()) {
            // Ports and devices grow together: the index of an identity found in devices is used
            // below to fetch the path first chosen for it.
            choice.Ports.push_back(port);
            devices.push_back(device);
            return;
        }
        const std::string& first = choice.Ports[static_cast<std::size_t>(known - devices.begin())];
        // The very same path met again, as when a selector matches a port already named, is
        // dropped without a note; only a different path to the device is worth telling.
        if (first != port) choice.SameDevice.emplace_back(port, first);
    };
    for (const std::string& name : named) {
        std::string error;
        const std::optional<UsbSelector> selector = ParseUsbSelector(name, error);
        if (!selector) {
            add(name);
            continue;
        }
        const std::vector<std::string> matching = MatchingPorts(*selector, machine);
        if (matching.empty()) {
            // One selector without a match fails the whole choice. Ports may already hold the
            // names before it, so a caller has to look at Error first.
            choice.Error = "no USB adapter matches " + name;
            return choice;
        }
        for (const std::string& port : matching) add(port);
    }
    return choice;
}

std::vector<LeftOutPort> LeftOutOf(const std::vector<PortDescription>& machine)
{
    std::vector<LeftOutPort> leftOut;
    for (const PortDescription& port : machine)
        if (!port.WhyLeftOut.empty()) leftOut.push_back({port.Path, port.WhyLeftOut});
    return leftOut;
}

// Without names it lists the machine's ports in probing order; with names, just those, in the
// order chosen. The listing goes to out, and errors, advice and notes go to err, so the output can
// be read by another program. The status is kExitDone as soon as one port is listed.
int ListPorts(const std::vector<std::string>& named, const std::vector<PortDescription>& machine,
              const MachineFacts& facts, std::ostream& out, std::ostream& err)
{
    const PortThieves thieves = facts.Thieves();
    std::vector<PortDescription> listed;
    const bool searched = named.empty();
    if (searched) {
        listed = InProbingOrder(machine);
    } else {
        const PortChoice choice = ChoosePorts(named, machine, facts.Identity);
        if (!choice.Error.empty()) {
            err << "quillon-flash: " << choice.Error << "\n";
            for (const std::string& advice : NoPortAdviceFor(facts)) err << "quillon-flash: " << advice << "\n";
            return kExitNoPort;
        }
        // A named port that the machine's list describes keeps its description.
        for (const std::string& port : choice.Ports) {
            const auto known = std::find_if(machine.begin(), machine.end(), [&](const PortDescription& description) {
                return description.Path == port;
            });
            // A port the machine's list does not describe is still listed, with nothing but its
            // path filled in.
            PortDescription description = known != machine.end() ? *known : PortDescription{};
            description.Path = port;
            description.WhyLeftOut.clear();  // named, so probed
            listed.push_back(description);
        }
    }
    for (const PortDescription& port : listed) {
        // A network port has no local device file, so neither its by-id name nor its access is
        // asked for.
        if (IsNetworkPortText(port.Path))
            out << NetworkPortLine(port.Path) << "\n";
        else
            out << PortLine(port, facts.ByIdName(port.Path), facts.Access(port.Path)) << "\n";
    }
    for (const std::string& note : ThiefNotes(thieves)) err << "quillon-flash: " << note << "\n";
    // Only a search can come out empty here: names either gave at least one port or ended in the
    // error above.
    if (!listed.empty()) return kExitDone;
    err << "quillon-flash: no serial port found\n";
    return kExitNoPort;
}

// The path is compared first and the identity after it, so a port named through a link still finds
// its adapter. The first match decides, and the result is empty when no listed port matches.
std::string UsbSerialOf(const std::string& port, const std::vector<PortDescription>& machine,
                        const std::function<std::string(const std::string&)>& identity)
{
    const std::string device = identity(port);
    for (const PortDescription& listed : machine)
        if (listed.Path == port || identity(listed.Path) == device) return listed.SerialNumber;
    return {};
}

std::vector<std::string> NoPortAdviceFor(const MachineFacts& facts, const std::vector<std::string>& leftOut)
{
    if (facts.Windows) return WindowsNoPortAdvice(leftOut);
    return NoPortAdvice(facts.Thieves(), leftOut);
}

// Tells a port that is not there from one that is there but would not open. Only a failed opening
// of a local port can count as missing. On Windows the error code decides; elsewhere the path
// itself is looked up, whatever the error code was.
bool PortMissing(const PortFault& failure, const MachineFacts& facts)
{
    if (failure.Operation != PortOperation::Open || IsNetworkPortText(failure.Port)) return false;
    if (facts.Windows)
        return failure.ErrorCode == windows_error::kFileNotFound || failure.ErrorCode == windows_error::kPathNotFound;
    return !facts.Access(failure.Port).Exists;
}

namespace {

// Why each of these ports cannot be opened, and what to do; a line said of two ports alike
// once.
std::vector<std::string> OpenFailuresAdvice(const std::vector<PortFault>& failures, const MachineFacts& facts)
{
    std::vector<std::string> advice;
    for (const PortFault& failure : failures) {
        const std::vector<std::string> lines =
            facts.Windows
                ? WindowsOpenFailureAdvice(failure.Port, failure.ErrorCode)
                : OpenFailureAdvice(failure.Port, failure.ErrorCode, facts.Access(failure.Port), facts.Thieves());
        for (const std::string& line : lines)
            if (std::find(advice.begin(), advice.end(), line) == advice.end()) advice.push_back(line);
    }
    return advice;
}

}  // namespace

// Network ports and a wrong boot version are settled by the status first, and only then does the
// ending of the run choose the advice. The order matters: the cases further down look at local
// access and holders, which say nothing of a port on another machine. An empty result means there
// is nothing to advise.
std::vector<std::string> AdviceFor(const RunResult& result, const MachineFacts& facts)
{
    const std::string& port = result.Port;
    // A port on another machine has no device file, group or local holder to look at.
    if (IsNetworkPortText(port) &&
        (result.Status == kExitNoPort || result.Status == kExitNoDevice || result.Status == kExitPortFailed)) {
        // The connection was made, but the server refused the offer of RFC 2217 or did not
        // answer it, where a failed connection tells its own reason.
        const std::optional<PortFault>& failure = result.Failure;
        const bool noRfc2217 = failure && failure->Kind == PortFailureKind::NoSerialPortControl;
        return NetworkPortAdvice(result.Status, port, noRfc2217);
    }
    if (result.Status == kExitWrongBoot) {
        if (result.BootVersion.empty())
            return {
                "it answered the probe without its identity, as with a reply left over from before: power it "
                "anew, or take it away and put it back, then start again"};
        return {
            "is it the product the image is meant for? Take it away: a station set up for one product refuses "
            "another's boot software, so that none gets an image that is not for it",
            "if the image is meant for boot software " + result.BootVersion +
                " too, name that version with --expect-boot, or leave --expect-boot out"};
    }
    // One page sent is enough to count as a partial image. With PagesSent at 3 an unanswered page
    // gives "check the device's power and its cable; it holds a partial image: upgrade it again";
    // with 0 the same advice ends in "then start the upgrade again".
    const bool partial = result.Figures.PagesSent > 0;
    const std::string again = partial ? "it holds a partial image: upgrade it again" : "then start the upgrade again";
    switch (result.Ending) {
    case RunEnding::NoPort: {
        std::vector<std::string> leftOut;
        for (const LeftOutPort& skipped : result.LeftOut) leftOut.push_back(skipped.Port);
        return NoPortAdviceFor(facts, leftOut);
    }
    case RunEnding::PortUnavailable:
        // Without a failed opening, the port list could not be read.
        if (!result.Failure || result.Failure->Operation != PortOperation::Open) return {};
        // When no list of failed openings was gathered, the one failure that ended the run stands
        // in for it.
        return OpenFailuresAdvice(
            result.OpenFailures.empty() ? std::vector<PortFault>{*result.Failure} : result.OpenFailures, facts);
    case RunEnding::NoAnswer: {
        // The ports the probe did not reach first, then the ones it reached.
        std::vector<std::string> advice = OpenFailuresAdvice(result.OpenFailures, facts);
        // What came back was the tool's own bytes: the port works, the device is silent.
        if (!result.EchoingPorts.empty())
            advice.push_back(Joined(result.EchoingPorts) + (result.EchoingPorts.size() == 1 ? " echoes" : " echo") +
                             " every byte sent (a half-duplex RS-485 adapter, or a loopback), but no device answered "
                             "behind the echo");
        // The advice on failed openings may already hold some of these lines, so each is added
        // only if it has not been said.
        for (std::string& line : NoAnswerAdvice(result.BaudRate, facts.Thieves()))
            if (std::find(advice.begin(), advice.end(), line) == advice.end()) advice.push_back(std::move(line));
        return advice;
    }
    case RunEnding::PortFailure:
        return {"the device may have gone away (unplugged, reset or without power): check its cable and its power; " +
                again};
    case RunEnding::PageUnanswered:
        return {"check the device's power and its cable; " + again};
    case RunEnding::PageRefused:
        return {
            "the device holds a partial image: upgrade it again; should it refuse the same page again, check "
            "that the image is meant for this device"};
    case RunEnding::NotProgrammed:
        return {
            "upgrade it again; should it refuse pages again, check that the image is meant for this device and "
            "that its flash is not write-protected"};
    default:
        return {};
    }
}

}  // namespace quillon
