#pragma once
// The HEX file checked whole, as the upgrade would load it, before any port is touched:
// a file the upgrade would refuse costs the device nothing.
#include <string>

#include "image/HexLoader.h"

namespace quillon {

// Why the load refuses the file, in one line that names it as compilers name a place in
// a file: "firmware.hex:5: the record's checksum does not match". Empty for a loaded file.
std::string FileRefusal(const std::string& file, const HexFileLoad& load);

}  // namespace quillon
