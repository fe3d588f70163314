#pragma once
// The check of a whole HEX image when it is loaded, before anything is sent: refuses
// an image the device cannot take safely, with a text that names the line.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/HexText.h"
#include "image/PageAssembly.h"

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

// The check of an image read in one pass, piece by piece, as a file is read in blocks: a
// line may be split anywhere between two pieces. It cuts the pages as the transfer will as
// it goes, since their page addresses are checked too, and can keep them. CheckImage is
// this reader given the whole image as one piece.
class ImageReader {
public:
    // `pages`, when given, receives every page the transfer would send, in order, as it is
    // completed (of a refused image, some of them).
    explicit ImageReader(std::vector<ImagePage>* pages = nullptr);

    // Reads the next piece of the image. False once the outcome is known (the image is
    // refused, or its end-of-file record has been read): what follows changes nothing.
    bool Read(const std::uint8_t* begin, const std::uint8_t* end);
    // The check of the image read, once its last piece has been.
    ImageCheck Finish();

private:
    // What is wrong, and where.
    struct Fault {
        std::uint32_t Line = 0;
        std::string Reason;
    };

    void TakeLine(std::string_view line);
    bool TakeCleanRecord(const char* start, const char* end, std::size_t& length);
    void TakeRecord(const HexRecord& record, const std::uint8_t* data);
    void TakePage();
    void Refuse(std::uint32_t line, std::string reason);
    const char* PastLineEnd(const char* at, const char* end);

    std::vector<ImagePage>* pages_;
    ImageCheck result_;
    PageAssembly assembly_;
    bool assembling_ = true;  // until a page address does not follow on
    std::uint32_t lineNumber_ = 0;
    bool anyByte_ = false;
    bool anyRecord_ = false;
    std::uint64_t base_ = 0;  // from the latest extended-address record
    std::optional<std::uint64_t> nextAddress_;
    bool done_ = false;
    std::optional<Fault> refusal_;
    // A page whose page address does not follow on refuses the image unless a record after
    // it is refused first: every record is checked before the pages are.
    std::optional<Fault> pageRefusal_;
    // The line that the last piece ended in: its first characters, all that a record's
    // columns reach, and whether the piece ended right after a CR that a LF may complete.
    std::array<char, RecordLineLength(255)> openLine_{};
    std::size_t openLineSize_ = 0;
    bool lineOpen_ = false;
    bool lineFeedMayFollow_ = false;
};

// A refused image's check: `reason` at `line` (0: the file as a whole).
ImageCheck RefusedImage(std::uint32_t line, const std::string& reason);

}  // namespace quillon
