#pragma once
// The serial port's failure: raised by every port operation that cannot be done. It
// carries the operation, the system's error number and the system's own explanation;
// its message starts with the operation's fixed text and the number, then the
// explanation, so the user can act on it.
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon {

enum class PortOperation {
    Open,        // opening the port
    Settings,    // applying the line settings to an open port
    Write,       // writing, or a port that went away under a write
    InputCount,  // asking how many received bytes wait
    Read,        // reading, or a port that went away under the tool
    List,        // reading the machine's list of serial ports
};

// The message's first words for each operation: "Unable to open com port", ...
std::string_view PortOperationText(PortOperation operation);

class PortError : public std::runtime_error {
public:
    // "Unable to open com port (win error code: 13) Permission denied ..."
    PortError(PortOperation operation, int errorCode, const std::string& explanation = {});

    PortOperation Operation() const { return operation_; }
    int ErrorCode() const { return errorCode_; }
    const std::string& Explanation() const { return explanation_; }

private:
    PortOperation operation_;
    int errorCode_;
    std::string explanation_;
};

}  // namespace quillon
