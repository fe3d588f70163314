#pragma once
// The serial port's failure: raised by every port operation that cannot be done. It
// carries the operation, the system's error number and the system's own explanation;
// its message starts with the operation's fixed text and the number, then the
// explanation and what the window adds for the user to act on (a hint), so that a front
// end with words of its own takes the values and leaves the hint.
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

// What a failure met, where a front end's advice depends on it.
enum class PortFailureKind {
    Other,
    // A network port's server took the connection but not the serial-port control option
    // (RFC 2217): it refused the offer, or did not answer it.
    NoSerialPortControl,
};

// The message's first words for each operation: "Unable to open com port", ...
std::string_view PortOperationText(PortOperation operation);

class PortError : public std::runtime_error {
public:
    // "Unable to open com port (win error code: 13) Permission denied", then the hint as
    // given (" - the port may be in use ...").
    PortError(PortOperation operation, int errorCode, const std::string& explanation = {}, const std::string& hint = {},
              PortFailureKind kind = PortFailureKind::Other);

    PortOperation Operation() const { return operation_; }
    int ErrorCode() const { return errorCode_; }
    // The system's explanation (or, for a port on another machine, what went wrong with
    // the connection), without the hint.
    const std::string& Explanation() const { return explanation_; }
    PortFailureKind Kind() const { return kind_; }

private:
    PortOperation operation_;
    PortFailureKind kind_;
    int errorCode_;
    std::string explanation_;
};

}  // namespace quillon
