// quillon-flash: the command-line upgrader. It runs the window's upgrade logic without
// a window: the HEX file checked first, the UPGRADE click at start, what the search and
// the transfer do and the progress printed as they come, and an exit status that tells
// how the upgrade ended. --identify runs the same logic and stops it once the device has
// answered the probe.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "flash/CommandLine.h"
#include "flash/ConsoleReport.h"
#include "flash/DryRun.h"
#include "flash/ExitStatus.h"
#include "flash/FileCheck.h"
#include "flash/FlashSession.h"
#include "flash/Joined.h"
#include "flash/PortChoice.h"
#include "flash/RunRecord.h"
#include "flash/StationFeed.h"
#include "flash/StationLog.h"
#include "flash/StationTotals.h"
#include "flash/SystemProbe.h"
#include "flash/WireTrace.h"
#include "image/HexLoader.h"
#include "platform/ConsoleHost.h"
#include "platform/FileName.h"
#include "platform/Texts.h"
#include "serve/StationServer.h"
#include "station/StationAccess.h"
#include "station/StationHub.h"
#include "station/StationModel.h"

namespace {

using namespace quillon;

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double WallSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The file's absolute path, for the record; the name as given when it has none.
std::string AbsolutePath(const std::string& file)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(FilePath(file), error);
    return error ? file : FileNameOf(absolute.lexically_normal());
}

// A command that ends before any port is probed ends as a run would: the reason on
// stderr, then ERROR (or the JSON record) on stdout.
int EndBeforeProbing(const RunRecord& record, const FlashOptions& options)
{
    std::cerr << "quillon-flash: " << record.Message << "\n";
    for (const std::string& advice : record.Advice) std::cerr << "quillon-flash: " << advice << "\n";
    std::cout << (options.Json ? RecordJson(record) : std::string(text::kOutcomeError)) << std::endl;
    return record.Status;
}

// "lines 3, 7 and 9 are no JSON records", for a note about a log.
std::string BadLinesText(const std::vector<std::size_t>& lines)
{
    constexpr std::size_t kNamed = 5;
    std::string named;
    for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i)
        named += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i]);
    if (lines.size() > kNamed) named += " and " + std::to_string(lines.size() - kNamed) + " more";
    return (lines.size() == 1 ? "line " + named + " is no JSON record" : "lines " + named + " are no JSON records");
}

// A text from a file, shown on one line: control bytes as \xHH, and no more than `most`
// characters of it.
std::string Shown(const std::string& text, std::size_t most = 120)
{
    std::string shown;
    for (const char c : text.substr(0, most)) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
        shown += escaped;
    }
    return text.size() > most ? shown + "..." : shown;
}

ReportStyle StyleFor(const FlashOptions& options, ConsoleHost& host)
{
    ReportStyle style;
    style.Terminal = host.OutputIsTerminal();
    style.Quiet = options.Quiet;
    style.Verbose = options.Verbose;
    style.Json = options.Json;
    style.Gang = options.Gang;
    if (style.Terminal && host.OutputColumns() > 0) style.Columns = host.OutputColumns();
    return style;
}

// The station's page, served while the runs go on: its model on the run's loop, the hub
// that hands the model's changes to the server's threads, and the server.
struct StationPage {
    std::unique_ptr<station::StationHub> Hub;
    std::shared_ptr<station::StationModel> Model;
    std::unique_ptr<serve::StationServer> Server;
};

// Serves the page at the address given, or says why it cannot (nothing served then).
// The records of a log carried on are the page's earlier records.
std::optional<StationPage> ServePage(const FlashOptions& options, const std::vector<std::string>& ports,
                                     const std::vector<nlohmann::json>& carried, ConsoleHost& host, std::string& error)
{
    station::AccessRules rules;
    rules.Address = *options.Serve;
    // Beyond the machine's own loopback address, a token of 128 random bits.
    if (!station::IsOwnLoopback(rules.Address)) rules.Token = station::TokenText(host.RandomBytes(16));
    std::string version = FlashVersionText();  // "quillon-flash 0.1", without its line end
    if (version.ends_with('\n')) version.pop_back();
    nlohmann::json facts = {{"version", version},
                            {"instance", station::TokenText(host.RandomBytes(8))},
                            {"traces", !options.TracePath.empty()}};
    StationPage page;
    page.Hub = std::make_unique<station::StationHub>(station::HubLimits{}, facts.dump());
    station::StationModel::Settings settings;
    // A gang's tile per port; one run's single tile for every port it searches.
    if (options.Gang)
        settings.Slots = ports;
    else
        settings.Slots = {ports.empty() ? std::string("every serial port") : Joined(ports)};
    settings.Traces = !options.TracePath.empty();
    settings.WallClock = WallSeconds;
    station::StationHub* hub = page.Hub.get();
    page.Model = std::make_shared<station::StationModel>(
        settings, SteadySeconds, [hub](const station::Update& update) { hub->Publish(update); });
    page.Model->CarryOn(carried);
    page.Model->PublishAll();
    page.Server = serve::StationServer::Start(*page.Hub, rules, serve::ServerLimits{}, error);
    if (!page.Server) return std::nullopt;
    return page;
}

}  // namespace

int main(int argc, char* argv[])
{
    // The command line is read before the host exists, so that a usage error, --help and
    // the dry run cost no more than reading it.
    const FlashCommandLine command = ParseFlashCommandLine(ProgramArguments(argc, argv));
    switch (command.What) {
    case FlashCommandLine::Action::Help:
        std::cout << FlashHelpText();
        return kExitDone;
    case FlashCommandLine::Action::Version:
        std::cout << FlashVersionText();
        return kExitDone;
    case FlashCommandLine::Action::UsageError:
        std::cerr << "quillon-flash: " << command.Error << " See quillon-flash --help.\n";
        return kExitUsage;
    case FlashCommandLine::Action::DryRun:
        return RunDryRun(command.Options.File, std::cout, std::cerr);
    case FlashCommandLine::Action::ListPorts: {
        const std::unique_ptr<ConsoleHost> host = NewConsoleHost(argc, argv);
        return ListPorts(command.Options.Ports, host->MachinePorts(), SystemFacts(*host), std::cout, std::cerr);
    }
    case FlashCommandLine::Action::Upgrade:
    case FlashCommandLine::Action::Identify:
        break;
    }
    const FlashOptions& options = command.Options;
    const bool identify = command.What == FlashCommandLine::Action::Identify;
    const double startedAt = WallSeconds();

    // The trace's times count from here, the start of the command.
    std::ofstream traceFile;
    std::unique_ptr<WireTrace> trace;
    if (!options.TracePath.empty()) {
        traceFile.open(FilePath(options.TracePath), std::ios::out | std::ios::trunc);
        if (!traceFile) {
            std::cerr << "quillon-flash: cannot write the trace to \"" << options.TracePath
                      << "\": " << std::strerror(errno) << "\n";
            return kExitUsage;
        }
        trace = std::make_unique<WireTrace>(traceFile, SteadySeconds, options.TraceFull);
    }
    // Made before any platform, so that it outlives every platform, port and timer.
    const std::unique_ptr<ConsoleHost> host = NewConsoleHost(argc, argv);

    // The file first, read once for every run: one the upgrade would refuse is reported
    // before any port is touched, and what was checked is what is sent.
    const auto loaded = std::make_shared<const HexFileLoad>(identify ? HexFileLoad{} : LoadHexFile(options.File));
    const HexFileLoad& image = *loaded;
    if (trace && !identify)
        trace->Event(options.File, "read: " + std::to_string(image.Bytes.size()) + " bytes, " +
                                       std::to_string(image.Check.Pages) + " pages for every run");
    const std::string sha256 = identify ? std::string() : host->Sha256(image.Bytes);
    const std::string file = identify ? std::string() : AbsolutePath(options.File);
    const auto refused = [&](int status, const std::string& message) {
        RunRecord record;
        record.Outcome = OutcomeName(status);
        record.Status = status;
        record.Query = identify;
        record.Message = message;
        record.File = file;
        record.StartedAt = startedAt;
        record.EndedAt = WallSeconds();
        return record;
    };
    if (!identify && image.Result != HexFileLoad::Outcome::Loaded) {
        RunRecord record = refused(kExitFileError, FileRefusal(options.File, image));
        if (image.Result == HexFileLoad::Outcome::Invalid) record.Sha256 = sha256;
        return EndBeforeProbing(record, options);
    }

    const MachineFacts facts = SystemFacts(*host);
    const bool selectsAdapters = std::any_of(options.Ports.begin(), options.Ports.end(), IsUsbSelectorText);
    const PortChoice ports = ChoosePorts(
        options.Ports, selectsAdapters ? host->MachinePorts() : std::vector<PortDescription>{}, facts.Identity);
    if (!ports.Error.empty()) {
        RunRecord record = refused(kExitNoPort, ports.Error);
        record.Advice = NoPortAdviceFor(facts);
        record.Sha256 = sha256;
        return EndBeforeProbing(record, options);
    }

    // The station's log: read back before any port is touched, so that a station started
    // again carries on from it, and a file that is no log is left alone.
    std::unique_ptr<StationLog> log;
    StationLogRead logged;
    if (!options.LogPath.empty()) {
        logged = ReadStationLog(options.LogPath);
        std::string error = logged.Error;
        if (error.empty() && logged.Records.empty() && !logged.BadLines.empty())
            error = "\"" + options.LogPath + "\" is no station's log: none of its lines is a JSON record";
        if (error.empty()) log = StationLog::Open(options.LogPath, error);
        if (!log) {
            RunRecord record = refused(kExitLogFailed, error);
            record.Advice = {
                "name a file with --log that this user may write, in a folder that exists: a new "
                "one, or the log this station wrote before"};
            record.Sha256 = sha256;
            return EndBeforeProbing(record, options);
        }
    }

    RunSettings settings;
    settings.File = options.File;
    settings.Arguments = options.Arguments;
    if (!identify) settings.Image = loaded;
    settings.TimeoutMs = static_cast<unsigned>(std::lround(options.TimeoutSeconds * 1000));
    settings.WaitSeconds = options.WaitSeconds;
    settings.Pacing = options.WindowTiming ? TForm1::Pacing::Window : TForm1::Pacing::Fast;
    settings.PrepareWaitMs = options.PrepareWaitMs;
    settings.Rate = options.Rate;
    settings.ProbeOnly = identify;
    settings.ExpectedBoot = options.ExpectBoot;
    settings.Attempts = options.Attempts;
    settings.Trace = trace.get();
    settings.WallClock = WallSeconds;
    settings.PortMissing = [&facts](const PortFault& failure) { return PortMissing(failure, facts); };
    settings.Advice = [&facts](const RunResult& result) { return AdviceFor(result, facts); };
    settings.DeviceOf = facts.DeviceOf;
    // The search of every port leaves the system's consoles (on Windows, Bluetooth ports)
    // alone, as the platform's list does, and names them; a port named is probed.
    if (ports.Ports.empty()) settings.LeftOutPorts = [&host] { return LeftOutOf(host->MachinePorts()); };

    // A run's record: --json prints it, the log keeps it.
    const auto recordOf = [&](const RunResult& result) {
        if (result.Port.empty()) return RecordOf(result, file, sha256, "");
        return RecordOf(result, file, sha256, facts.ByIdName(result.Port),
                        UsbSerialOf(result.Port, host->MachinePorts(), facts.Identity));
    };
    const auto recordText = [&](const UpgradeRun& run) { return RecordJson(recordOf(run.Result())); };
    ConsoleReport report(std::cout, std::cerr, StyleFor(options, *host), SteadySeconds, recordText);
    for (const auto& [name, first] : ports.SameDevice)
        report.Note(name + " is the device named before as " + first + ": it is probed once, as " + first);
    StationKeeping keeping;
    if (log) {
        keeping.Log = log.get();
        keeping.Record = recordOf;
        if (!log->CutTail().empty())
            report.Note(options.LogPath +
                        " ended in a line cut short, as a power cut or a crash during a write leaves it; cut off: \"" +
                        Shown(log->CutTail()) + "\"");
        if (!logged.BadLines.empty())
            report.Note(options.LogPath + ": " + BadLinesText(logged.BadLines) + ": left as they are, and not counted");
        if (options.Repeat) {
            keeping.Before = TotalsOf(logged.Records);
            const StationTotals& before = keeping.Before;
            if (before.Devices() > 0)
                report.Note("carrying on from " + options.LogPath + ": " + std::to_string(before.Upgraded) +
                            (before.Upgraded == 1 ? " device" : " devices") + " upgraded, " +
                            std::to_string(before.Failed) + " failed, " + std::to_string(before.Interrupted) +
                            " interrupted before this start");
        }
    }
    // A gang runs the logic once per port, each on a platform that lists only its port.
    std::vector<std::unique_ptr<Platform>> machines;
    if (options.Gang) {
        for (const std::string& port : ports.Ports) machines.push_back(host->NewPlatform({port}));
    } else {
        machines.push_back(host->NewPlatform(ports.Ports));
    }
    std::vector<Platform*> platforms;
    for (const auto& machine : machines) platforms.push_back(machine.get());
    // The page is served before any port is touched: an address that cannot be served
    // ends the command with nothing done.
    std::optional<StationPage> page;
    std::unique_ptr<StationFeed> feed;
    if (options.Serve) {
        std::string error;
        page = ServePage(options, ports.Ports, logged.Records, *host, error);
        if (!page) {
            std::cerr << "quillon-flash: " << error << "\n";
            return kExitUsage;
        }
        if (trace)
            trace->LineWritten = [model = page->Model](const std::string& port, const std::string& line) {
                model->TraceLine(port, line);
            };
        const auto identity = [&facts, &host](const std::string& port, bool found) {
            station::PortIdentity known;
            known.ById = facts.ByIdName(port);
            if (found)
                for (const PortDescription& described : host->MachinePorts())
                    if (described.Path == port) known.UsbSerial = described.SerialNumber;
            return known;
        };
        feed = std::make_unique<StationFeed>(*page->Model, recordText, identity);
        // Even with --quiet: the address (and its token) is how the page is opened.
        std::cerr << "quillon-flash: the station's page: " << page->Server->Url() << std::endl;
    }
    FlashSession session(
        platforms, settings, report, SteadySeconds, [&host](int status) { host->Quit(status); }, options.Repeat,
        std::move(keeping));
    if (feed) session.Watch(feed.get());

    // SIGINT and SIGTERM end the session in order: ports closed, records and summary printed.
    host->StopRequested = [&session] { session.Interrupt(); };
    host->Post([&session] { session.Start(); });
    const int status = host->Run();
    host->StopRequested = nullptr;
    return status;
}
