#pragma once
// The check of a whole HEX image when it is loaded, before anything is sent: refuses
// an image the device cannot take safely, with a text that names the line.
#include <cstdint>
#include <string>

namespace quillon {

struct ImageCheck {
    bool Accepted = false;
    // When refused: the line the refusal names (0: the file as a whole), what is wrong
    // ("the record's checksum does not match"), and both as the window's status text
    // shows them ("Invalid HEX file: line 7: the record's checksum does not match").
    std::uint32_t RefusedLine = 0;
    std::string Reason;
    std::string Refusal;
    // The refusal short enough for a status line: "Invalid HEX file: line 7".
    std::string Brief;
    // What would be sent, for an accepted image.
    std::uint32_t Pages = 0;
    std::uint64_t DataBytes = 0;
    std::uint16_t FirstPageAddress = 0;
    std::uint16_t LastPageAddress = 0;
};

// Refuses: an empty image, one that starts with a UTF-8 byte-order mark, one without any
// record or without a data record; no
// end-of-file record; a record line shorter than its count requires; a character that is
// no hexadecimal digit in a record's fields, or in the data and checksum of a data or
// extended-address record, whose lower-case digits and checksum are checked too; data records that are not one
// contiguous run from a 256-byte boundary; pages whose page addresses do not follow on
// by one from each page to the next.
ImageCheck CheckImage(const std::uint8_t* begin, const std::uint8_t* end);

// A refused image's check: `reason` at `line` (0: the file as a whole).
ImageCheck RefusedImage(std::uint32_t line, const std::string& reason);

}  // namespace quillon
