#pragma once
// The serial port's failure: raised by every port operation that cannot be done.
// The message starts with the operation's fixed text and the system's error number,
// then the system's own explanation, so the user can act on it.
#include <stdexcept>
#include <string>

namespace quillon {

class PortError : public std::runtime_error {
public:
    // "Unable to open com port (win error code: 13) Permission denied ..."
    PortError(const std::string& operationText, int errorCode, const std::string& explanation = {});
};

// Fixed texts of the port's failures.
namespace port_error_text {
inline constexpr const char* kOpen = "Unable to open com port";
inline constexpr const char* kWrite = "WriteFile function failed";
inline constexpr const char* kInputCount = "ClearCommError function failed";
inline constexpr const char* kRead = "ReadFile function failed";
inline constexpr const char* kSettings = "SetCommState function failed";
inline constexpr const char* kPortList = "Registry error";
}  // namespace port_error_text

}  // namespace quillon
