/*
 * Splits the command line into port names and the remaining arguments in one pass, throwing at the
 * first --port without a name.
 */
#include "platform/qt/PortArguments.h"

#include <stdexcept>
#include <string_view>

namespace quillon {

PortArguments ExtractPortArguments(const std::vector<std::string>& arguments)
{
    constexpr std::string_view kOption = "--port";
    constexpr std::string_view kOptionWithValue = "--port=";
    PortArguments result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name;
        if (argument == kOption) {
            if (i + 1 == arguments.size()) throw std::invalid_argument("--port needs a port name");
            // The next argument is taken whatever it looks like: "--port --help" names a port
            // "--help".
            name = arguments[++i];
        } else if (argument.starts_with(kOptionWithValue)) {
            name = argument.substr(kOptionWithValue.size());
        } else {
            result.rest.push_back(argument);
            continue;
        }
        // Catches both "--port=" and an empty argument after "--port".
        if (name.empty()) throw std::invalid_argument("--port needs a port name");
        result.ports.push_back(name);
    }
    return result;
}

}  // namespace quillon
