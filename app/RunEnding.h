#pragma once
// How an upgrade run ended, as a value: set by the logic in the same places that give
// the run its final status text (or, for a port's failure, its error box), so that a
// front end decides on the value, never on a text.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quillon {

enum class RunEnding : std::uint8_t {
    None,             // no run has ended: none started yet, or one under way
    Done,             // the device took the whole image; the finish command went out
    BadFileName,      // the file name does not end in ".hex"
    NoSuchFile,       // the file cannot be opened
    InvalidFile,      // the load check refused the image
    NoPort,           // detection listed no serial port
    NoAnswer,         // every listed port was probed; none answered
    ChecksumStop,     // a record of the image in memory failed its checksum; the transfer stopped
    PageRefused,      // the device answered a page but did not take it within the page time-out
    PageUnanswered,   // the device did not answer a page within the page time-out
    NotProgrammed,    // the device took every page, but answered "N" (NOT programmed) for some
    PortUnavailable,  // a port could not be opened, or the port list could not be read
    PortFailure,      // the port failed in use: a write or a read, or the device went away
    Fault,            // any other failure that ended a handler
};

// Every value, for tables that must cover them all.
inline constexpr std::array kRunEndings{
    RunEnding::None,        RunEnding::Done,           RunEnding::BadFileName,   RunEnding::NoSuchFile,
    RunEnding::InvalidFile, RunEnding::NoPort,         RunEnding::NoAnswer,      RunEnding::ChecksumStop,
    RunEnding::PageRefused, RunEnding::PageUnanswered, RunEnding::NotProgrammed, RunEnding::PortUnavailable,
    RunEnding::PortFailure, RunEnding::Fault,
};

static_assert(kRunEndings.size() == static_cast<std::size_t>(RunEnding::Fault) + 1,
              "every value is in kRunEndings, Fault the last");

}  // namespace quillon
