// libFuzzer target: any argument list as quillon-flash's command line (ParseFlashCommandLine
// on CLI11). The bytes are the arguments after the program's name, each ended by a NUL as
// in argv, taken as they are: bytes that are no UTF-8 included.
//
// Every list ends in a command or in a usage error of one line, never a crash or a hang;
// a command's options are ones the program can act on: a time-out above 0, a wait of 0 or
// more, no --quiet with --verbose, a gang with ports, a dry run without any port, a query
// without a file or --repeat.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flash/CommandLine.h"

namespace {

using namespace quillon;

std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments{"quillon-flash"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        arguments.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    return arguments;
}

void CheckOptions(const FlashOptions& o, bool dryRun)
{
    if (!(o.TimeoutSeconds > 0) || std::isinf(o.TimeoutSeconds)) __builtin_trap();
    if (!(o.WaitSeconds >= 0)) __builtin_trap();
    if (std::isinf(o.WaitSeconds) && !o.Repeat) __builtin_trap();
    if (o.Quiet && o.Verbose) __builtin_trap();
    if (o.Gang && o.Ports.empty()) __builtin_trap();
    for (const std::string& port : o.Ports)
        if (port.empty()) __builtin_trap();
    if (dryRun && (!o.Ports.empty() || o.Json || o.Gang || o.Repeat || o.WaitSeconds != 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FlashCommandLine parsed = ParseFlashCommandLine(Arguments(data, size));
    switch (parsed.What) {
    case FlashCommandLine::Action::UsageError:
        // main() prints it after "quillon-flash: " as one line.
        if (parsed.Error.empty() || parsed.Error.find_first_of("\r\n") != std::string::npos) __builtin_trap();
        break;
    case FlashCommandLine::Action::Upgrade:
    case FlashCommandLine::Action::DryRun:
        CheckOptions(parsed.Options, parsed.What == FlashCommandLine::Action::DryRun);
        if (parsed.Options.File.empty()) __builtin_trap();
        break;
    case FlashCommandLine::Action::Identify:
        CheckOptions(parsed.Options, false);
        if (!parsed.Options.File.empty() || parsed.Options.Repeat) __builtin_trap();
        break;
    case FlashCommandLine::Action::ListPorts:
    case FlashCommandLine::Action::Help:
    case FlashCommandLine::Action::Version:
        break;
    }
    return 0;
}
