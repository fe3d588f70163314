#pragma once
// The line rates a command-line argument can choose when an upgrade starts. An argument
// must equal one of the texts exactly; any other argument chooses nothing.
#include <array>
#include <optional>
#include <string_view>

namespace quillon {

struct RateArgument {
    std::string_view Text;
    unsigned BaudRate;
};
inline constexpr std::array<RateArgument, 7> kRateArguments{{
    {"1200", 1200},
    {"2400", 2400},
    {"4800", 4800},
    {"9600", 9600},
    {"19200", 19200},
    {"38400", 38400},
    {"57600", 57600},
}};

constexpr std::optional<unsigned> RateOfArgument(std::string_view argument)
{
    for (const auto& rate : kRateArguments)
        if (rate.Text == argument) return rate.BaudRate;
    return std::nullopt;
}

}  // namespace quillon
