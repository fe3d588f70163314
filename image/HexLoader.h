#pragma once
// Reading a HEX file as the upgrade loads it: the name test, the whole file read into
// memory, and the load-time check of the image.
#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageCheck.h"

namespace quillon {

// The name passes when its last four characters are ".hex" in any mix of case: on a
// system whose file names ignore case, FIRMWARE.HEX is the same kind of file, and the file
// dialog's "*.hex" filter lists it.
bool HexFileNameAccepted(const std::string& name);

struct HexFileLoad {
    enum class Outcome { Loaded, BadName, Missing, Invalid };
    Outcome Result = Outcome::Missing;
    std::vector<std::uint8_t> Bytes;  // the whole file, exactly as read
    ImageCheck Check;                 // of an opened file
};

HexFileLoad LoadHexFile(const std::string& name);

}  // namespace quillon
