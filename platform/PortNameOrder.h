#pragma once
// The order in which serial ports are listed and probed: ascending, letter case
// ignored, character by character, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
#include <string>
#include <vector>

namespace quillon {

bool PortNameLess(const std::string& a, const std::string& b);
void SortPortNames(std::vector<std::string>& names);

}  // namespace quillon
