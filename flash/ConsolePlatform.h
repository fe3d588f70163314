#pragma once
// The platform as the console hands it to the logic: the real one (Qt, or a test's fake)
// with each serial port behind a LineTap, the two message displays sent to the console
// instead of a window's boxes, and the port list as the command line chooses it: the
// machine's list, which leaves out the ports the search must leave alone (the system's
// consoles; on Windows, Bluetooth ports), with those ports known by name, or one port alone.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flash/LineTap.h"
#include "platform/Platform.h"

namespace quillon {

// A listed port that the search leaves out, and why.
struct LeftOutPort {
    std::string Port;
    std::string Why;  // "the kernel's console"
    bool operator==(const LeftOutPort&) const = default;
};

class ConsolePlatform : public Platform {
public:
    using MessageDisplay = std::function<void(const std::string&)>;
    // The ports of the machine that its list leaves out, and why (as the platform marks
    // them), asked for at each listing.
    using LeftOutList = std::function<std::vector<LeftOutPort>()>;

    // only: when not empty, the port list is exactly these names.
    ConsolePlatform(Platform& machine, LeftOutList leftOut = {}, std::vector<std::string> only = {})
        : machine_(machine), leftOutList_(std::move(leftOut)), only_(std::move(only))
    {
    }

    std::unique_ptr<Timer> NewTimer() override { return machine_.NewTimer(); }
    std::unique_ptr<SerialPort> NewSerialPort() override;
    std::vector<std::string> EnumComPorts() override;
    void ShowException(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    // The command line has no Browse: a dialog counts as cancelled.
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog&) override { return std::nullopt; }

    // The port made last (the logic makes one).
    LineTap* Tap() const { return tap_; }
    // The ports the last listing left out.
    const std::vector<LeftOutPort>& LeftOut() const { return leftOut_; }
    MessageDisplay ExceptionShown;
    MessageDisplay MessageShown;

private:
    Platform& machine_;
    LeftOutList leftOutList_;
    std::vector<std::string> only_;
    std::vector<LeftOutPort> leftOut_;
    LineTap* tap_ = nullptr;
};

}  // namespace quillon
