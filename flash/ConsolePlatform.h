#pragma once
// The platform as the console hands it to the logic: the real one (Qt, or a test's fake)
// with each serial port behind a LineTap, and the two message displays sent to the
// console instead of a window's boxes.
#include <functional>
#include <optional>
#include <string>

#include "flash/LineTap.h"
#include "platform/Platform.h"

namespace quillon {

class ConsolePlatform : public Platform {
public:
    using MessageDisplay = std::function<void(const std::string&)>;

    explicit ConsolePlatform(Platform& machine) : machine_(machine) {}

    std::unique_ptr<Timer> NewTimer() override { return machine_.NewTimer(); }
    std::unique_ptr<SerialPort> NewSerialPort() override;
    std::vector<std::string> EnumComPorts() override { return machine_.EnumComPorts(); }
    void ShowException(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    // The command line has no Browse: a dialog counts as cancelled.
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog&) override { return std::nullopt; }

    // The port made last (the logic makes one).
    LineTap* Tap() const { return tap_; }
    MessageDisplay ExceptionShown;
    MessageDisplay MessageShown;

private:
    Platform& machine_;
    LineTap* tap_ = nullptr;
};

}  // namespace quillon
