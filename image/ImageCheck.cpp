#include "image/ImageCheck.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "image/HexText.h"
#include "image/ImageTexts.h"
#include "image/PageAssembler.h"

namespace quillon {

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The first character of the record's columns [from, to) that is no hexadecimal digit
// (upper or lower case), named with its column (the colon is column 1).
std::optional<std::string> NonDigit(const HexRecord& record, std::size_t from, std::size_t to)
{
    for (std::size_t at = from; at < to && at < record.Line.size(); ++at) {
        const char c = record.Line[at];
        if (IsHexDigit(c)) continue;
        const auto code = static_cast<unsigned char>(c);
        std::string shown;
        if (code >= 0x20 && code < 0x7F) {
            shown = std::string("\"") + c + "\"";
        } else {
            shown = "the byte " + FormatHex(code, 2);
        }
        return shown + " (column " + std::to_string(at + 1) + ") is not a hexadecimal digit";
    }
    return std::nullopt;
}

// Whether a digit of the record, up to its checksum, is a lower-case a-f.
bool HasLowerCaseDigits(const HexRecord& record)
{
    const std::string_view digits = record.Line.substr(1, RecordLineLength(record.Count) - 1);
    return std::any_of(digits.begin(), digits.end(), [](char c) { return c >= 'a' && c <= 'f'; });
}

// What some editors write at the start of a text file saved as UTF-8: the first line starts
// with it when the file does (none of its bytes ends a line).
bool StartsWithByteOrderMark(std::string_view firstLine)
{
    return firstLine.substr(0, 3) == "\xEF\xBB\xBF";
}

// Why a record's fields cannot be read as the transfer reads them, if they cannot.
std::optional<std::string> FieldFault(const HexRecord& record)
{
    if (record.Line.size() < RecordLineLength(0)) return "the record is too short";
    // Count, offset and type: a wrong character there would make another record of it.
    if (auto wrong = NonDigit(record, 1, kRecordDataColumn)) return wrong;
    const std::uint8_t count = record.Count;
    if (!record.Complete)
        return "the record is shorter than its byte count (" + std::to_string(count) + " bytes) requires";
    // The records whose fields the transfer reads: their digits and checksum must be right,
    // or the device would get pages other than the file's.
    const std::uint8_t type = record.Type;
    if (type != kDataRecord && type != kExtendedSegmentAddress && type != kExtendedLinearAddress) return std::nullopt;
    if (auto wrong = NonDigit(record, kRecordDataColumn, RecordLineLength(count))) return wrong;
    if (HasLowerCaseDigits(record))
        return "lower-case hexadecimal digits (the device's format takes upper case only: write the file with "
               "upper-case digits)";
    if (!record.ChecksumMatches) return "the record's checksum does not match";
    return std::nullopt;
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The end of the line that starts at `from`: its CR or LF, or `end`.
const char* FindLineEnd(const char* from, const char* end)
{
    while (from < end && !IsLineEnd(*from)) ++from;
    return from;
}

}  // namespace

ImageReader::ImageReader(std::vector<ImagePage>* pages) : pages_(pages)
{
    StartPageSequence(assembly_);
}

void ImageReader::Refuse(std::uint32_t line, std::string reason)
{
    refusal_ = Fault{line, std::move(reason)};
    done_ = true;
}

// Past the line end at `at` (a CR, a LF or CR LF); a CR that ends the piece may have its
// LF at the start of the next.
const char* ImageReader::PastLineEnd(const char* at, const char* end)
{
    if (*at++ == '\r') {
        if (at == end)
            lineFeedMayFollow_ = true;
        else if (*at == '\n')
            ++at;
    }
    return at;
}

bool ImageReader::Read(const std::uint8_t* begin, const std::uint8_t* end)
{
    if (done_) return false;
    if (begin == end) return true;
    anyByte_ = true;
    const char* at = reinterpret_cast<const char*>(begin);
    const char* const stop = reinterpret_cast<const char*>(end);
    if (lineFeedMayFollow_) {
        lineFeedMayFollow_ = false;
        if (*at == '\n') ++at;
    }
    if (lineOpen_) {
        // The line the last piece ended in goes on here.
        const char* lineEnd = FindLineEnd(at, stop);
        const std::size_t kept = std::min<std::size_t>(lineEnd - at, openLine_.size() - openLineSize_);
        std::copy_n(at, kept, openLine_.begin() + openLineSize_);
        openLineSize_ += kept;
        if (lineEnd == stop) return true;
        lineOpen_ = false;
        TakeLine({openLine_.data(), openLineSize_});
        at = PastLineEnd(lineEnd, stop);
    }
    while (at < stop && !done_) {
        std::size_t length = 0;
        if (TakeCleanRecord(at, stop, length)) {
            at = PastLineEnd(at + length, stop);
            continue;
        }
        const char* lineEnd = FindLineEnd(at, stop);
        if (lineEnd == stop) {
            // The line goes on in the next piece, or is the last.
            lineOpen_ = true;
            openLineSize_ = std::min<std::size_t>(lineEnd - at, openLine_.size());
            std::copy_n(at, openLineSize_, openLine_.begin());
            return true;
        }
        TakeLine({at, static_cast<std::size_t>(lineEnd - at)});
        at = PastLineEnd(lineEnd, stop);
    }
    return !done_;
}

// The common record, taken without the detour of reading it as any line: a record whose
// columns are all upper-case digits, with a matching checksum, and its line end right
// after them. Its digits cannot end a line, so the line's length is the one its count
// gives; it passes every test of FieldFault. False for any other line, left untaken.
bool ImageReader::TakeCleanRecord(const char* start, const char* end, std::size_t& length)
{
    const auto left = static_cast<std::size_t>(end - start);
    if (left < 3 || start[0] != ':') return false;
    const std::uint8_t high = UpperDigitValue(start[1]);
    const std::uint8_t low = UpperDigitValue(start[2]);
    if ((high | low) & kNotUpperDigit) return false;
    const auto count = static_cast<std::uint8_t>(high << 4 | low);
    length = RecordLineLength(count);
    if (left <= length || !IsLineEnd(start[length])) return false;

    // Offset, type, data and checksum: the bytes after the count.
    std::array<std::uint8_t, 4 + 255 + 1> bytes;
    std::uint8_t notDigit = 0;
    std::uint8_t sum = count;
    for (std::size_t k = 0; k < count + 4u; ++k) {
        const std::uint8_t h = UpperDigitValue(start[3 + 2 * k]);
        const std::uint8_t l = UpperDigitValue(start[4 + 2 * k]);
        notDigit |= h | l;
        bytes[k] = static_cast<std::uint8_t>(h << 4 | l);
        sum = static_cast<std::uint8_t>(sum + bytes[k]);
    }
    if ((notDigit & kNotUpperDigit) || sum != 0) return false;

    ++lineNumber_;
    anyRecord_ = true;
    HexRecord record;
    record.Line = std::string_view(start, length);
    record.Count = count;
    record.Offset = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    record.Type = bytes[2];
    record.Complete = true;
    record.ChecksumMatches = true;
    TakeRecord(record, bytes.data() + 3);
    return true;
}

void ImageReader::TakeLine(std::string_view line)
{
    ++lineNumber_;
    if (lineNumber_ == 1 && StartsWithByteOrderMark(line)) {
        // The device's loader reads a line as a record only when it starts with ":": behind
        // the mark, the first record would be passed over, and the image sent without it.
        Refuse(1,
               "the file starts with a UTF-8 byte-order mark (the bytes EF BB BF), which is no part of the Intel HEX "
               "format: save the file as plain text without it");
        return;
    }
    const std::optional<HexRecord> record = ReadRecord(line);
    if (!record) return;
    anyRecord_ = true;
    if (std::optional<std::string> fault = FieldFault(*record)) {
        Refuse(lineNumber_, std::move(*fault));
        return;
    }
    std::array<std::uint8_t, 255> data;
    for (std::size_t k = 0; k < record->Count; ++k) data[k] = record->DataByte(k);
    TakeRecord(*record, data.data());
}

// Reads the record as the Intel HEX format defines its address and checks that the data
// form one contiguous run from a page boundary; then cuts it into pages as the transfer
// will.
void ImageReader::TakeRecord(const HexRecord& record, const std::uint8_t* data)
{
    switch (record.Type) {
    case kEndOfFileRecord:
        if (!nextAddress_) return Refuse(lineNumber_, "the end-of-file record comes before any data record");
        done_ = true;
        break;
    case kExtendedSegmentAddress:
        base_ = static_cast<std::uint64_t>(record.AddressValue()) << 4;
        break;
    case kExtendedLinearAddress:
        base_ = static_cast<std::uint64_t>(record.AddressValue()) << 16;
        break;
    case kDataRecord: {
        const std::uint8_t count = record.Count;
        if (count == 0) break;
        const std::uint64_t address = base_ + record.Offset;
        if (!nextAddress_) {
            if (address % kPageDataSize != 0)
                return Refuse(lineNumber_, "the first data record starts at address " + FormatHex(address, 4) +
                                               ", not on a 256-byte page boundary");
        } else if (address != *nextAddress_) {
            return Refuse(lineNumber_, "data at address " + FormatHex(address, 4) +
                                           " does not follow on from the previous record, which ended before " +
                                           FormatHex(*nextAddress_, 4));
        }
        nextAddress_ = address + count;
        result_.DataBytes += count;
        if (result_.DataBytes > kDeviceMemorySize)
            return Refuse(lineNumber_,
                          "the image's data pass 1 MiB here: the image exceeds the 1 MiB the device addresses");
        break;
    }
    default:
        break;
    }
    if (!assembling_) return;
    quillon::TakeRecord(assembly_, record, data);
    if (!PageDone(assembly_)) return;
    ClosePage(assembly_);
    if (assembly_.PageHoldsData) TakePage();
    StartNextPage(assembly_);
}

// The data are one contiguous run, so each page must go to the page address after the one
// before: a page address that does not follow on would put the page somewhere else in the
// device, perhaps over the image's own start.
void ImageReader::TakePage()
{
    const std::uint16_t address = assembly_.LastPageAddress;
    if (result_.Pages > 0 && address != result_.LastPageAddress + 1u) {
        pageRefusal_ =
            Fault{lineNumber_, "the page completed here would be sent to page address " + FormatHex(address) +
                                   " instead of " + FormatHex(result_.LastPageAddress + 1u) +
                                   ", after the page before it: the device's page addresses reach only "
                                   "one 64 KiB block under an extended linear address (type 04) record. "
                                   "Split the image into files of one 64 KiB block each, or, below 1 MiB, "
                                   "write it with extended segment address (type 02) records"};
        assembling_ = false;
        return;
    }
    if (result_.Pages == 0) result_.FirstPageAddress = address;
    result_.LastPageAddress = address;
    ++result_.Pages;
    if (pages_ != nullptr) {
        ImagePage& page = pages_->emplace_back();
        page.Address = address;
        std::copy_n(assembly_.PageBuffer.begin() + kPageHeaderSize, kPageDataSize, page.Data.begin());
    }
}

ImageCheck ImageReader::Finish()
{
    if (lineOpen_ && !done_) {
        // The last line, ended by the end of the image.
        lineOpen_ = false;
        TakeLine({openLine_.data(), openLineSize_});
    }
    if (!done_) {
        if (!anyByte_) return RefusedImage(0, "the file is empty");
        if (!anyRecord_) return RefusedImage(0, "the file holds no Intel HEX record: no line starts with \":\"");
        // Named after the last line, where the missing record was due.
        if (!nextAddress_) return RefusedImage(lineNumber_, "the file ends with no data record");
        return RefusedImage(lineNumber_, "the file ends with no end-of-file record");
    }
    if (refusal_) return RefusedImage(refusal_->Line, refusal_->Reason);
    if (pageRefusal_) return RefusedImage(pageRefusal_->Line, pageRefusal_->Reason);
    result_.Accepted = true;
    return result_;
}

// What a brief refusal holds after "Invalid HEX file: ", for the status line's width.
constexpr std::size_t kBriefRoom = 24;

ImageCheck RefusedImage(std::uint32_t line, const std::string& reason)
{
    ImageCheck refused;
    refused.RefusedLine = line;
    refused.Reason = reason;
    const std::string atLine = line > 0 ? "line " + std::to_string(line) : std::string();
    refused.Refusal = std::string(text::kInvalidHexFile) + (line > 0 ? atLine + ": " : std::string()) + reason;
    // The line says where; a file refused as a whole says why, if that is short.
    const std::string where = line > 0 ? atLine : reason;
    refused.Brief = where.size() <= kBriefRoom
                        ? std::string(text::kInvalidHexFile) + where
                        : std::string(text::kInvalidHexFile.substr(0, text::kInvalidHexFile.find(':')));
    return refused;
}

ImageCheck CheckImage(const std::uint8_t* begin, const std::uint8_t* end)
{
    ImageReader reader;
    reader.Read(begin, end);
    return reader.Finish();
}

}  // namespace quillon
