#pragma once
// The command line's own words for what a run met, made from the logic's values: the
// page a transfer stands at, a port's failure, a length of time.
#include <cstdint>
#include <string>

#include "app/UpgradeState.h"

namespace quillon {

// "page 3 of 24 (address 0x0200)": the page's place in the transfer, and the address in
// the device's memory where it goes (its page address times the page's 256 bytes).
std::string PageWords(std::uint32_t page, std::uint32_t pages, std::uint16_t pageAddress);

// Which operation on which port failed and the system's reason, with `where` (" at page
// 8 of 24 (address 0x0700)", or nothing) after the operation: "reading from /dev/ttyUSB0
// failed at page 8 of 24 (address 0x0700): Input/output error".
std::string PortFaultWords(const PortFault& fault, const std::string& where = {});

// "boot software 1.07"; "boot software of unknown version" when the device answered the
// probe with something other than its identity (a reply left over from before).
std::string BootWords(const std::string& version);

// "1 s", "2.5 s".
std::string SecondsText(double seconds);

// The text with its first letter in upper case, for a line of its own.
std::string Capitalized(std::string text);

}  // namespace quillon
