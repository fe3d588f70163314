/*
 * Gathers terminals from two console lists and the process table into one entry per device, then
 * copies the reasons onto the ports with the same path. A reason set there is what makes
 * SearchedPorts pass over the port.
 */
#include "platform/SystemConsoles.h"

#include <algorithm>
#include <sstream>

namespace quillon {

std::vector<SystemConsole> SystemConsoles(std::string_view procConsoles, std::string_view activeConsoles,
                                          const std::vector<ProcessCommand>& processes)
{
    std::vector<SystemConsole> consoles;
    // A device met again gains the new reason unless its text already holds it: ttyS0 in both
    // console lists keeps one "the kernel's console", and a getty on it adds ", and a login
    // terminal (agetty, pid 612)".
    const auto add = [&consoles](const std::string& device, const std::string& why) {
        const auto known = std::find_if(consoles.begin(), consoles.end(),
                                        [&](const SystemConsole& console) { return console.Device == device; });
        if (known == consoles.end())
            consoles.push_back({device, why});
        else if (known->Why.find(why) == std::string::npos)
            known->Why += ", and " + why;
    };
    std::istringstream lines{std::string(procConsoles)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        // Only the first word of a line counts; a blank line has none and adds nothing.
        if (words >> name) add("/dev/" + name, "the kernel's console");
    }
    std::istringstream active{std::string(activeConsoles)};
    for (std::string name; active >> name;) add("/dev/" + name, "the kernel's console");
    for (const ProcessCommand& process : processes) {
        if (process.Words.empty()) continue;
        const std::string& program = process.Words.front();
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole word is the
        // name.
        const std::string name = program.substr(program.rfind('/') + 1);
        // Matching the ending covers agetty and mingetty as well as plain getty.
        if (!name.ends_with("getty")) continue;
        for (std::size_t i = 1; i < process.Words.size(); ++i) {
            const std::string& word = process.Words[i];
            std::string device;
            if (word.starts_with("/dev/tty"))
                device = word;
            else if (word.starts_with("tty"))
                device = "/dev/" + word;
            if (!device.empty()) add(device, "a login terminal (" + name + ", pid " + process.Pid + ")");
        }
    }
    return consoles;
}

std::vector<PortDescription> MarkConsoles(std::vector<PortDescription> ports,
                                          const std::vector<SystemConsole>& consoles)
{
    for (PortDescription& port : ports) {
        const auto console = std::find_if(consoles.begin(), consoles.end(),
                                          [&](const SystemConsole& each) { return each.Device == port.Path; });
        // A port that is no console keeps whatever reason it came with.
        if (console != consoles.end()) port.WhyLeftOut = console->Why;
    }
    return ports;
}

}  // namespace quillon
