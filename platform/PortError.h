#pragma once
// The serial port's failure: raised by every port operation that cannot be done.
// The message starts with the operation's fixed text and the system's error number,
// then the system's own explanation, so the user can act on it.
#include <stdexcept>
#include <string>

#include "platform/Texts.h"

namespace quillon {

class PortError : public std::runtime_error {
public:
    // "Unable to open com port (win error code: 13) Permission denied ..."
    PortError(const std::string& operationText, int errorCode, const std::string& explanation = {});
};

// Fixed texts of the port's failures (their wording lives with the system's other texts).
namespace port_error_text {
inline constexpr const char* kOpen = text::kPortOpenFailed.data();
inline constexpr const char* kWrite = text::kPortWriteFailed.data();
inline constexpr const char* kInputCount = text::kPortInputCountFailed.data();
inline constexpr const char* kRead = text::kPortReadFailed.data();
inline constexpr const char* kSettings = text::kPortSettingsFailed.data();
inline constexpr const char* kPortList = text::kPortListFailed.data();
}  // namespace port_error_text

}  // namespace quillon
