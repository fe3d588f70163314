#pragma once
// What the search for the device does, told as values to a front end that says it in its
// own words (the window shows its status texts instead and sets none of these). Each is
// called from inside a handler, once the state says it; a listener only takes note and
// never calls back into the logic.
#include <functional>
#include <string>
#include <vector>

namespace quillon {

struct SearchEvents {
    // Detection has listed these ports (none, when the list is empty): the pass probes
    // them in this order.
    std::function<void(const std::vector<std::string>& ports)> PortsListed;
    // The probe is about to go to this port: it is opened next.
    std::function<void(const std::string& port)> Probing;
    // The device's boot software has answered on this port with this version.
    std::function<void(const std::string& port, const std::string& bootVersion)> Answered;
    // The line of this port echoes what the tool writes (a half-duplex adapter): the echo
    // is left aside and what the device says behind it is heard. Told once a port and run.
    std::function<void(const std::string& port)> Echoes;
};

}  // namespace quillon
