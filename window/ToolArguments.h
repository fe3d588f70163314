#pragma once
// The window program's own command line, the same on every system, read before any window
// exists, so that --help and --version need no display. An argument that is neither one of
// the program's options (or its value) nor a line rate is ignored without a message, as
// the logic ignores every argument that names no rate: unknown options (a toolkit's own,
// "-platform xcb", among them) and single-dash words ("-9600") alike.
#include <string>
#include <vector>

namespace quillon {

struct ToolCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action What = Action::UsageError;
    // The bare arguments, for the logic: it takes a line rate from those that name one.
    std::vector<std::string> Arguments;
    std::vector<std::string> Ports;  // --port, in the order given
    unsigned PageTimeoutMs = 0;      // --timeout; 0 when not given (the logic's default holds)
    std::string File;                // --file: the file-name field's text at start; empty: its default
    std::string Error;               // for UsageError: one sentence without the program's name
};

// arguments: the whole command line, the program's name first, in UTF-8.
ToolCommandLine ParseToolCommandLine(const std::vector<std::string>& arguments);

std::string ToolHelpText();
std::string ToolVersionText();

}  // namespace quillon
