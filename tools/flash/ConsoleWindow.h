#pragma once
// The window's logic run headless: each status text is printed as a line as it is set.
// The run has ended when the logic is idle after a handler; the picture it shows then
// (DONE/NEW or ERROR) gives the outcome and the exit status.
#include <functional>
#include <ostream>
#include <string>

#include "app/Main.h"
#include "tools/flash/ExitStatus.h"

namespace quillon {

class ConsoleWindow {
public:
    // `finish` is called once, with the exit status, when the run has ended.
    ConsoleWindow(TForm1& form, std::ostream& out, std::ostream& err, std::function<void(int)> finish);

    // The platform's message displays.
    void ShowException(const std::string& message);
    void ShowMessage(const std::string& message);

    bool Finished() const { return finished_; }
    // The picture the run ended with, "DONE" or "ERROR", as a last line; printed once the
    // handler that showed it has finished, so that its status text comes first.
    void PrintOutcome();

    // The exit status of a run that ended with the logic idle, from what the window shows.
    static int StatusOfEndedRun(const TForm1& form);
    // The exit status of a run ended by a port's failure, from the failure's message.
    static int StatusOfPortError(const std::string& message);

private:
    void Changed(const Element& element, Property property);
    void EventHandled();
    void Finish(int status, const char* picture = nullptr);

    TForm1& form_;
    std::ostream& out_;
    std::ostream& err_;
    std::function<void(int)> finish_;
    bool finished_ = false;
    const char* picture_ = nullptr;
};

}  // namespace quillon
