#pragma once
// The command line of quillon-devsim: what the simulated device answers and which
// faults it shows.
#include <optional>
#include <string>

namespace quillon::devsim {

struct DevsimOptions {
    std::string Identity = "<QBL1.07R";  // the version shown is characters 5-8: "1.07"
    std::string Reply = ".";             // the answer to a good page frame
    std::string LinkPath;                // a symlink to the pseudo-terminal, removed on exit
    std::string LogPath;                 // one line per message received
    std::string ImagePath;               // the received pages as Intel HEX, written on exit
    std::string TimingPath;              // when each message arrived and each answer left
    std::string RateLogPath;             // the terminal's line rate, whenever a message finds it changed
    bool ExitAfterFinish = false;
    bool Silent = false;
    bool Echo = false;
    bool Split = false;
    bool Crlf = false;
    bool Verbose = false;
    // Good page frames are counted from 1 in the order received; 0 means never.
    unsigned ErrorAt = 0;
    unsigned GarbageAt = 0;
    unsigned StrayAt = 0;
    std::string Stray = "#!";  // the line of noise sent before the answer to page StrayAt
    unsigned ResetAt = 0;      // answered with the identity, as after a reset; silent after it
    unsigned HangupAfter = 0;
    std::optional<unsigned> MuteAfter;
    // The page faults above hold for the first N upgrades only (each begins with a prepare
    // command); the device takes every page after that. 0: for good.
    unsigned FaultyUpgrades = 0;
    unsigned DelayMs = 0;
    unsigned SplitPauseMs = 2;  // between the bytes of a reply written one at a time
    unsigned LfDelayMs = 0;     // 0: the LF of CR LF leaves with the CR
    unsigned Baud = 0;          // 0: no modelled line
};

struct ParsedCommandLine {
    std::optional<DevsimOptions> Options;  // empty on --help or a usage error
    bool HelpAsked = false;
    std::string Error;  // why the command line was refused
};

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]);

// The text printed by --help.
std::string UsageText();

}  // namespace quillon::devsim
