#pragma once
// The command line's --port NAME (or --port=NAME) arguments, repeatable: the ports to use
// instead of the machine's list, in the order given. Plain C++, for every front end.
#include <string>
#include <vector>

namespace quillon {

struct PortArguments {
    std::vector<std::string> ports;  // the named ports, in the order given
    std::vector<std::string> rest;   // every other argument, unchanged and in order
};

// Throws std::invalid_argument when a --port has no name.
PortArguments ExtractPortArguments(const std::vector<std::string>& arguments);

}  // namespace quillon
