#pragma once
// Writes bytes as Intel HEX text: for test images, benchmarks and the simulated
// device's record of what it received.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// One record line without its line end: ":" count offset type data checksum.
std::string FormatRecord(std::uint8_t type, std::uint16_t offset, const std::uint8_t* data, std::size_t count);

// Data records of recordSize bytes from the address on (an extended linear address
// record wherever the upper 16 bits of the address change, and at the start when they
// are not 0), then the end-of-file record; every line ended by lineEnd.
std::string FormatIntelHex(std::uint32_t address, const std::vector<std::uint8_t>& data, std::size_t recordSize = 16,
                           const std::string& lineEnd = "\r\n");

}  // namespace quillon
