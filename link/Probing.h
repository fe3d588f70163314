#pragma once
// The rules of the search for the device: one port probed per tick of the probe timer,
// each given a while to answer, and how its answer is read.
#include <cstddef>
#include <string>

namespace quillon::probing {

inline constexpr unsigned kAnsweredIntervalMs = 1000;  // the probe timer's interval at start, and once found
inline constexpr unsigned kProbeWindowMs = 2000;       // how long each port has to answer

// While a probe waits for its answer, a reply starts only once this many bytes wait, so
// that an identity reply is mostly read whole; a reply once begun takes every later
// piece, however small, or its last few bytes would never be read.
inline constexpr std::size_t kProbeMinimumRead = 4;

// A listed name may carry a terminating zero character; the port is named by what precedes it.
inline std::string PlainPortName(const std::string& listed)
{
    return listed.substr(0, listed.find('\0'));
}

}  // namespace quillon::probing
