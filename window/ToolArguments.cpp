#include "window/ToolArguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/CommandLineText.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "unknown"
#endif

namespace quillon {

namespace {

constexpr const char* kProgram = "quillon-tool";

constexpr const char* kDescription =
    "The window that upgrades the firmware of a device on a serial port from an Intel HEX\n"
    "file: UPGRADE finds the port on which the device's boot software answers and sends it\n"
    "the file named in the window, relative to the folder the tool was started in.\n"
    "quillon-flash does the same without a window.";

constexpr double kLongestSeconds = 7 * 24 * 3600;  // a week: longer waits are typing errors

enum Option : std::size_t { kHelp, kVersion, kPort, kTimeout, kFile, kOptionCount };

// The options, in the order --help lists them.
constexpr std::array<OptionText, kOptionCount> kOptions{{
    {"h", "help", nullptr, "Show this help and exit."},
    {"V", "version", nullptr, "Show the version and exit."},
    {nullptr, "port", "NAME",
     "Probe this port instead of every serial port of the machine. Repeat it to probe several, in the order "
     "given."},
    {nullptr, "timeout", "SECONDS",
     "The longest the transfer waits for the device to take a page (default 10); then the upgrade ends in ERROR."},
    {nullptr, "file", "NAME", "Start with this HEX file in the file-name field instead of Tormelin_Disp.hex."},
}};

constexpr const char* kRateName = "RATE";
constexpr const char* kRateDescription =
    "1200, 2400, 4800, 9600, 19200, 38400 or 57600: a slower line rate than the usual 115200 bit/s, taken at each "
    "UPGRADE. Any other argument is ignored.";

// An option named with one dash or two ("-port", "--h" too), as the window program has
// always read them.
const OptionText* Named(std::string_view name)
{
    for (const OptionText& option : kOptions)
        if (name == option.Long || (option.Short && name == option.Short)) return &option;
    return nullptr;
}

// The arguments as the parser takes them: the program's options, each value after its
// option ("--port=NAME" becomes "--port" "NAME", so that an empty NAME stays a value), and
// the bare arguments; what is neither left out. The value of an option is the argument
// after it, whatever it looks like, and nothing after "--" is an option.
struct Prepared {
    std::vector<std::string> Arguments;
    std::vector<std::string> Bare;
    std::string Error;  // an option of ours at the very end, without its value
};

Prepared Prepare(const std::vector<std::string>& arguments)
{
    Prepared prepared;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            prepared.Bare.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t dashes = argument[1] == '-' ? 2 : 1;
        const std::size_t assign = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(dashes, assign - std::min(assign, dashes));
        const OptionText* option = Named(name);
        if (option == nullptr) continue;  // an unknown option, or a single-dash word: ignored whole
        const std::string canonical = "--" + std::string(option->Long);
        if (!option->Value) {
            prepared.Arguments.push_back(canonical);
        } else if (assign != std::string::npos) {
            prepared.Arguments.insert(prepared.Arguments.end(), {canonical, argument.substr(assign + 1)});
        } else if (i + 1 < arguments.size()) {
            prepared.Arguments.insert(prepared.Arguments.end(), {canonical, arguments[++i]});
        } else {
            prepared.Error = canonical + " needs a value.";
        }
    }
    return prepared;
}

ToolCommandLine Only(ToolCommandLine::Action action)
{
    ToolCommandLine parsed;
    parsed.What = action;
    return parsed;
}

ToolCommandLine Refuse(std::string why)
{
    ToolCommandLine parsed = Only(ToolCommandLine::Action::UsageError);
    parsed.Error = std::move(why);
    return parsed;
}

}  // namespace

ToolCommandLine ParseToolCommandLine(const std::vector<std::string>& arguments)
{
    const Prepared prepared = Prepare(arguments);

    CLI::App app;
    app.set_help_flag();  // --help is an option of ours, answered after the whole line is read
    std::array<CLI::Option*, kOptionCount> options{};
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        const std::string names = std::string("--") + kOptions[i].Long;
        options[i] = kOptions[i].Value
                         ? app.add_option(names)->expected(1)->allow_extra_args(false)->multi_option_policy(
                               CLI::MultiOptionPolicy::TakeAll)
                         : app.add_flag(names);
    }
    std::vector<std::string> reversed(prepared.Arguments.rbegin(), prepared.Arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::Error& error) {
        return Refuse(error.what());  // not met: the line as prepared holds only what it knows
    }
    const auto given = [&](Option option) { return options[option]->count() > 0; };
    const auto values = [&](Option option) { return options[option]->results(); };

    if (given(kHelp)) return Only(ToolCommandLine::Action::Help);
    if (given(kVersion)) return Only(ToolCommandLine::Action::Version);
    if (!prepared.Error.empty()) return Refuse(prepared.Error);

    ToolCommandLine parsed = Only(ToolCommandLine::Action::Run);
    parsed.Arguments = prepared.Bare;
    parsed.Ports = values(kPort);
    if (std::any_of(parsed.Ports.begin(), parsed.Ports.end(), [](const std::string& port) { return port.empty(); }))
        return Refuse("--port needs a port name.");
    if (given(kFile)) {
        parsed.File = values(kFile).back();  // the last one counts
        if (parsed.File.empty()) return Refuse("--file needs a file name.");
    }
    if (given(kTimeout)) {
        const std::string text = values(kTimeout).back();
        const std::optional<double> seconds = Seconds(text, kLongestSeconds);
        if (!seconds || *seconds <= 0)
            return Refuse("--timeout needs a number of seconds above 0 and up to a week, not \"" + text + "\".");
        parsed.PageTimeoutMs = static_cast<unsigned>(std::max(1L, std::lround(*seconds * 1000)));
    }
    return parsed;
}

std::string ToolHelpText()
{
    // The names' column is as wide as the longest names and a blank.
    std::size_t width = std::string_view(kRateName).size();
    for (const OptionText& option : kOptions) width = std::max(width, OptionNames(option).size());
    ++width;
    std::string text = std::string("Usage: ") + kProgram + " [options] [RATE]\n" + kDescription + "\n\nOptions:\n";
    for (const OptionText& option : kOptions) text += Described(OptionNames(option), width, option.Description);
    return text + "\nArguments:\n" + Described(kRateName, width, kRateDescription);
}

std::string ToolVersionText()
{
    return std::string(kProgram) + " " + QUILLON_VERSION + "\n";
}

}  // namespace quillon
