/*
 * Composes a port failure's message once, at construction, because std::runtime_error takes the
 * finished text. The operation, kind, number and explanation are also kept as values, while the
 * hint survives only inside the message.
 */
#include "platform/PortError.h"

#include "platform/Texts.h"

namespace quillon {

namespace {
std::string Compose(PortOperation operation, int errorCode, const std::string& explanation, const std::string& hint)
{
    std::string text =
        std::string(PortOperationText(operation)) + " (win error code: " + std::to_string(errorCode) + ")";
    // The explanation gets its separating space here, but the hint is appended as given and must
    // bring its own separator.
    if (!explanation.empty()) text += " " + explanation;
    return text + hint;
}
}  // namespace

std::string_view PortOperationText(PortOperation operation)
{
    switch (operation) {
    case PortOperation::Open:
        return text::kPortOpenFailed;
    case PortOperation::Settings:
        return text::kPortSettingsFailed;
    case PortOperation::Write:
        return text::kPortWriteFailed;
    case PortOperation::InputCount:
        return text::kPortInputCountFailed;
    case PortOperation::Read:
        return text::kPortReadFailed;
    case PortOperation::List:
        return text::kPortListFailed;
    }
    // Reached only by a value outside the enumeration; the text is then that of a failed read.
    return text::kPortReadFailed;
}

PortError::PortError(PortOperation operation, int errorCode, const std::string& explanation, const std::string& hint,
                     PortFailureKind kind)
    : std::runtime_error(Compose(operation, errorCode, explanation, hint)),
      operation_(operation),
      kind_(kind),
      errorCode_(errorCode),
      explanation_(explanation)
{
}

}  // namespace quillon
