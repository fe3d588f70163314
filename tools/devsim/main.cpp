// quillon-devsim: the device's boot software, simulated on a pseudo-terminal, for tests,
// demonstrations and boot-software developers. Prints the terminal's path as its first
// line on stdout; `quillon-devsim --help` lists the options.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "platform/posix/StopSignals.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/PseudoTerminal.h"
#include "tools/devsim/Simulator.h"

namespace {

using namespace quillon::devsim;

// Returns the exit status 1, so that a caller can report and return in one statement.
int Fail(const std::string& why)
{
    std::cerr << "quillon-devsim: " << why << '\n';
    return 1;
}

// A symlink that is left over from an earlier run is replaced; any other file is kept.
bool MakeLink(const std::string& link, const std::string& target)
{
    // lstat looks at the link itself, so a link whose terminal is gone is found and replaced too.
    // When another kind of file has the name, symlink fails and the caller reports it.
    struct stat status {};
    if (lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) unlink(link.c_str());
    return symlink(target.c_str(), link.c_str()) == 0;
}

// Removes the link only while it still leads to this run's terminal: a simulator started later
// with the same link path may have replaced it, and that link must stay.
void RemoveLink(const std::string& link, const std::string& target)
{
    char pointsTo[4096];
    const ssize_t length = readlink(link.c_str(), pointsTo, sizeof pointsTo);
    // readlink adds no terminating null, so the string is built from the returned length; a
    // failure gives -1 and leaves the path alone.
    if (length > 0 && std::string(pointsTo, static_cast<std::size_t>(length)) == target) unlink(link.c_str());
}

}  // namespace

int main(int argc, char* argv[])
{
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (parsed.HelpAsked) {
        std::cout << UsageText();
        return 0;
    }
    // A refused command line exits with 2, which keeps it apart from the 1 of a failed run.
    if (!parsed.Options) {
        std::cerr << "quillon-devsim: " << parsed.Error << "\n(quillon-devsim --help lists the options)\n";
        return 2;
    }
    // The simulator and its reply queue keep references to these options, so parsed must outlive
    // them.
    const DevsimOptions& options = *parsed.Options;
    // With SIGPIPE ignored, writing to a closed pipe becomes a stream error instead of ending the
    // process before the link is removed.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<quillon::StopSignals> stops;
    try {
        stops = std::make_unique<quillon::StopSignals>();
    } catch (const std::system_error& error) {
        return Fail(std::string("signals: ") + error.what());
    }
    PseudoTerminal line;
    if (!line.IsOpen()) return Fail(line.Error());

    // The stream stays null without a path, and the simulator then skips that output; the timing
    // and rate logs below work the same way.
    std::unique_ptr<std::ofstream> log;
    if (!options.LogPath.empty()) {
        log = std::make_unique<std::ofstream>(options.LogPath, std::ios::binary | std::ios::trunc);
        if (!*log) return Fail("cannot write the log " + options.LogPath);
    }
    std::unique_ptr<std::ofstream> timing;
    if (!options.TimingPath.empty()) {
        timing = std::make_unique<std::ofstream>(options.TimingPath, std::ios::binary | std::ios::trunc);
        if (!*timing) return Fail("cannot write the timing " + options.TimingPath);
    }
    std::unique_ptr<std::ofstream> rates;
    if (!options.RateLogPath.empty()) {
        rates = std::make_unique<std::ofstream>(options.RateLogPath, std::ios::binary | std::ios::trunc);
        if (!*rates) return Fail("cannot write the rate log " + options.RateLogPath);
    }
    // Opened now so that a path that cannot be written is reported before the run.
    std::ofstream image;
    if (!options.ImagePath.empty()) {
        image.open(options.ImagePath, std::ios::binary | std::ios::trunc);
        if (!image) return Fail("cannot write the image " + options.ImagePath);
    }
    // The link is made after the other steps that can fail, so that an early return leaves none
    // behind.
    if (!options.LinkPath.empty() && !MakeLink(options.LinkPath, line.SlavePath())) {
        return Fail("cannot make the link " + options.LinkPath + ": " + std::strerror(errno));
    }

    // The flush hands the path to a waiting script at once, even through a pipe. By then the link
    // exists and the output files are open.
    std::cout << line.SlavePath() << std::endl;

    // Declared after the line, the streams and the stop signals, which it uses by reference,
    // pointer or descriptor, so it is destroyed before them.
    Simulator simulator(options, line, log.get(), timing.get(), stops->Fd());
    simulator.LogRates(rates.get());
    const StopReason reason = simulator.Run();

    // A failed line does not return here: the pages received so far are still written and the link
    // is still removed. A stop by signal, finish command or hang-up gives 0.
    int status = reason == StopReason::LineFailed ? Fail("the pseudo-terminal failed") : 0;
    if (image.is_open()) {
        // The flush comes before the check so that an error in the buffered write, such as a full
        // disk, shows in the stream's state.
        image << simulator.Device().Image().ToIntelHex() << std::flush;
        if (!image) status = Fail("cannot write the image " + options.ImagePath);
    }
    if (log && !*log) status = Fail("cannot write the log " + options.LogPath);
    if (!options.LinkPath.empty()) RemoveLink(options.LinkPath, line.SlavePath());
    return status;
}
