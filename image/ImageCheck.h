#pragma once
// The check of a whole HEX image when it is loaded, before anything is sent: refuses
// an image the device cannot take safely, with a text that names the line.
#include <cstdint>
#include <string>

namespace quillon {

struct ImageCheck {
    bool Accepted = false;
    std::string Refusal;                     // "Invalid HEX file: ..." when refused
    std::uint32_t FirstChecksumErrorLine = 0;  // 0: every tested checksum matches
    // What would be sent, for an accepted image.
    std::uint32_t Pages = 0;
    std::uint64_t DataBytes = 0;
    std::uint16_t FirstPageAddress = 0;
    std::uint16_t LastPageAddress = 0;
};

// Refuses: an empty image or one without a data record; no end-of-file record; a
// record line shorter than its count requires; data records that are not one
// contiguous run from a 256-byte boundary; two pages with the same page address.
// A failed checksum is not refused: it is reported in FirstChecksumErrorLine.
ImageCheck CheckImage(const std::uint8_t* begin, const std::uint8_t* end);

}  // namespace quillon
