#pragma once
// The console host on Qt Core, for Linux: Qt's own event loop (not GLib's, unless the user
// asks for it: it wakes up for the 10 ms pacing tick at half the cost), SIGINT and SIGTERM
// through a signal descriptor watched by the loop, the machine's ports as the Qt platform
// lists them, Qt's SHA-256, and the terminal as the system describes it.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <memory>
#include <optional>

#include "platform/ConsoleHost.h"

namespace quillon {

class QtConsoleHost : public ConsoleHost {
public:
    QtConsoleHost(int argc, char* argv[]);
    ~QtConsoleHost() override;
    QtConsoleHost(const QtConsoleHost&) = delete;
    QtConsoleHost& operator=(const QtConsoleHost&) = delete;

    std::unique_ptr<Platform> NewPlatform(std::vector<std::string> namedPorts) override;
    std::vector<PortDescription> MachinePorts() override;
    int Run() override;
    void Quit(int status) override;
    void Post(std::function<void()> task) override;
    std::string Sha256(const std::vector<std::uint8_t>& bytes) override;
    bool OutputIsTerminal() override;
    unsigned OutputColumns() override;

private:
    void WatchStops();

    int argc_;                                       // QCoreApplication keeps a reference to it
    std::unique_ptr<QCoreApplication> application_;  // none when the program has one already
    int stopSignals_ = -1;
    std::unique_ptr<QSocketNotifier> stopNotifier_;
    bool running_ = false;
    std::optional<int> quitBeforeRun_;  // Quit called before the loop ran: Run returns at once
};

}  // namespace quillon
