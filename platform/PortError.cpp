#include "platform/PortError.h"

namespace quillon {

namespace {
std::string Compose(const std::string& operationText, int errorCode, const std::string& explanation)
{
    std::string text = operationText + " (win error code: " + std::to_string(errorCode) + ")";
    if (!explanation.empty()) text += " " + explanation;
    return text;
}
}  // namespace

PortError::PortError(const std::string& operationText, int errorCode, const std::string& explanation)
    : std::runtime_error(Compose(operationText, errorCode, explanation))
{
}

}  // namespace quillon
