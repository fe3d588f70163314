/*
 * Builds the command lines that map terminals to COM ports and run Windows programs under Wine,
 * and hands them to RunProcess or StartProcess. Each script call names the prefix, so calls with
 * the same WineSetup work on the same Wine prefix. A port mapping lasts as long as its object, so
 * that object has to outlive the programs that use the port.
 */
#include "tests/support/WineHarness.h"

#include <algorithm>

namespace quillon::test {

namespace {

constexpr int kMappingMs = 60000;  // the first use of a prefix makes it: about 14 s

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

WindowsComPort::WindowsComPort(const WineSetup& wine, const std::string& terminalPath) : wine_(wine)
{
    const ProcessResult taken =
        RunProcess(wine_.Script, {"--prefix", wine_.Prefix, "--take-com", terminalPath}, kMappingMs);
    // A failure leaves the name empty and keeps the script's error output for the caller to show.
    if (taken.ExitStatus == 0)
        name_ = Trimmed(taken.Out);
    else
        error_ = "scripts/wine-run --take-com failed: " + taken.Err;
}

WindowsComPort::~WindowsComPort()
{
    // An empty name means that no port was taken.
    if (!name_.empty()) RunProcess(wine_.Script, {"--prefix", wine_.Prefix, "--give-back", name_}, kMappingMs);
}

ProcessResult RunWindowsProgram(const WineSetup& wine, const std::string& program,
                                const std::vector<std::string>& arguments, int timeoutMs,
                                const std::vector<std::string>& listedPorts)
{
    std::vector<std::string> words{"--prefix", wine.Prefix};
    // Ports COM50 and COM51 give --list-port COM50 --list-port COM51, ahead of the -- that ends
    // the script's own options.
    for (const std::string& port : listedPorts) words.insert(words.end(), {"--list-port", port});
    words.push_back("--");
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunProcess(wine.Script, words, timeoutMs);
}

std::string WineDisplay(const WineSetup& wine)
{
    const ProcessResult said = RunProcess(wine.Script, {"--prefix", wine.Prefix, "--display-name"}, kMappingMs);
    return said.ExitStatus == 0 ? Trimmed(said.Out) : std::string();
}

pid_t StartWindowsProgram(const WineSetup& wine, const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder, int out, int err)
{
    // scripts/wine-run becomes the program itself when it has nothing to do after it.
    std::vector<std::string> words{"-C", folder, wine.Script, "--prefix", wine.Prefix};
    words.push_back("--");
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // env changes to the folder and then executes the script in its own place, so the process id
    // returned stays the script's.
    return StartProcess("/usr/bin/env", words, out, err);
}

std::string WindowsPath(const std::string& linuxPath)
{
    std::string path = "Z:" + linuxPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace quillon::test
