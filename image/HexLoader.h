#pragma once
// Reading a HEX file as the upgrade loads it: the name test, the whole file read into
// memory, and the load-time check of the image; or, for a reader that needs only the pages,
// the file read in blocks and its pages kept instead of its text.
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
    std::vector<std::uint8_t> Bytes;  // the whole file, exactly as read (a load that keeps the text)
    std::vector<ImagePage> Pages;     // every page to send, of a loaded file (a load that keeps the pages)
    ImageCheck Check;                 // of an opened file
};

// What a load keeps of an image it accepts: the text, which the transfer cuts into pages as
// it goes, or the pages alone, which hold less than half the memory of the text.
enum class HexFileKeeps { Text, Pages };

HexFileLoad LoadHexFile(const std::string& name, HexFileKeeps keep = HexFileKeeps::Text);

}  // namespace quillon
