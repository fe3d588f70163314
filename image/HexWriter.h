#pragma once
// Writes bytes as Intel HEX text: for test images, benchmarks and the simulated
// device's record of what it received.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// One record line without its line end: ":" count offset type data checksum.
std::string FormatRecord(std::uint8_t type, std::uint16_t offset, const std::uint8_t* data, std::size_t count);

// Data records of recordSize bytes from the address on, then the end-of-file record;
// every line ended by lineEnd. Wherever the data enter another 64 KiB block (and at the
// start, when that is not the first), an extended segment address record names the
// block below 1 MiB, an extended linear address record above.
std::string FormatIntelHex(std::uint32_t address, const std::vector<std::uint8_t>& data, std::size_t recordSize = 16,
                           const std::string& lineEnd = "\r\n");

}  // namespace quillon
