#pragma once
// The command line of quillon-tool, read with QCommandLineParser::parse() before any
// window exists, so that --help and --version work without a display. An argument that is
// neither one of our options nor a line rate is ignored without a message, as are Qt's own
// options (-platform, -style ...), which the application object takes afterwards.
#include <QStringList>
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

// arguments: the whole command line, the program's name first.
ToolCommandLine ParseToolCommandLine(const QStringList& arguments);

std::string ToolHelpText();
std::string ToolVersionText();

}  // namespace quillon
