#include "link/Protocol.h"

namespace quillon::protocol {

std::optional<unsigned> RateOfArgument(std::string_view argument)
{
    for (const auto& rate : kRateArguments)
        if (rate.Text == argument) return rate.BaudRate;
    return std::nullopt;
}

}  // namespace quillon::protocol
