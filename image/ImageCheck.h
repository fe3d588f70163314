#pragma once
// The check of a whole HEX image when it is loaded, before anything is sent: refuses
// an image the device cannot take safely, with a text that names the line.
#include <cstdint>
#include <string>

namespace quillon {

struct ImageCheck {
    bool Accepted = false;
    std::string Refusal;  // "Invalid HEX file: ..." when refused
    // What would be sent, for an accepted image.
    std::uint32_t Pages = 0;
    std::uint64_t DataBytes = 0;
    std::uint16_t FirstPageAddress = 0;
    std::uint16_t LastPageAddress = 0;
};

// Refuses: an empty image or one without a data record; no end-of-file record; a
// record line shorter than its count requires; a data or extended-address record with
// lower-case digits or a checksum that does not match; data records that are not one
// contiguous run from a 256-byte boundary; pages whose page addresses do not follow on
// by one from each page to the next.
ImageCheck CheckImage(const std::uint8_t* begin, const std::uint8_t* end);

}  // namespace quillon
