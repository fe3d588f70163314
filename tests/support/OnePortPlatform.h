#pragma once
// One port of the fake machine as a gang's run sees it: its port list is that port alone;
// everything else is the shared machine's, on the one virtual clock.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FakePlatform.h"

namespace quillon::test {

struct OnePortPlatform : Platform {
    FakePlatform& machine;
    std::string port;
    OnePortPlatform(FakePlatform& shared, std::string name) : machine(shared), port(std::move(name)) {}
    std::unique_ptr<Timer> NewTimer() override { return machine.NewTimer(); }
    std::unique_ptr<SerialPort> NewSerialPort() override { return machine.NewSerialPort(); }
    std::vector<std::string> EnumComPorts() override { return {port}; }
    void ShowException(const std::string& message) override { machine.ShowException(message); }
    void ShowMessage(const std::string& message) override { machine.ShowMessage(message); }
    std::optional<std::string> ExecuteOpenDialog(const OpenDialog& dialog) override
    {
        return machine.ExecuteOpenDialog(dialog);
    }
};

}  // namespace quillon::test
