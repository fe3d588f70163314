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

// What is wrong, and where.
struct Fault {
    std::uint32_t Line = 0;
    std::string Reason;
};

Fault AtLine(std::uint32_t line, const std::string& what)
{
    return {line, what};
}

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

// What some editors write at the start of a text file saved as UTF-8.
bool StartsWithByteOrderMark(const std::uint8_t* begin, const std::uint8_t* end)
{
    constexpr std::uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
    return end - begin >= 3 && std::equal(std::begin(kMark), std::end(kMark), begin);
}

// Reads the records as the Intel HEX format defines their addresses and checks that the
// data form one contiguous run from a page boundary. Returns the refusal, if any.
std::optional<Fault> CheckRecords(const std::uint8_t* begin, const std::uint8_t* end, ImageCheck& result)
{
    const std::uint8_t* pointer = begin;
    std::uint32_t lineNumber = 0;
    bool anyRecord = false;
    std::uint64_t base = 0;  // from the latest extended-address record
    std::optional<std::uint64_t> nextAddress;
    while (pointer < end) {
        const std::optional<HexRecord> record = ReadRecord(TakeLine(pointer, end));
        ++lineNumber;
        if (!record) continue;
        anyRecord = true;

        if (record->Line.size() < RecordLineLength(0)) return AtLine(lineNumber, "the record is too short");
        // Count, offset and type: a wrong character there would make another record of it.
        if (const auto wrong = NonDigit(*record, 1, kRecordDataColumn)) return AtLine(lineNumber, *wrong);
        const std::uint8_t count = record->Count;
        if (!record->Complete)
            return AtLine(lineNumber,
                          "the record is shorter than its byte count (" + std::to_string(count) + " bytes) requires");
        const std::uint16_t offset = record->Offset;
        const std::uint8_t type = record->Type;

        // The records whose fields the transfer reads: their digits and checksum must be right,
        // or the device would get pages other than the file's.
        const bool read = type == kDataRecord || type == kExtendedSegmentAddress || type == kExtendedLinearAddress;
        if (read) {
            if (const auto wrong = NonDigit(*record, kRecordDataColumn, RecordLineLength(count)))
                return AtLine(lineNumber, *wrong);
        }
        if (read && HasLowerCaseDigits(*record))
            return AtLine(lineNumber,
                          "lower-case hexadecimal digits (the device's format takes upper case only: "
                          "write the file with upper-case digits)");
        if (read && !record->ChecksumMatches) return AtLine(lineNumber, "the record's checksum does not match");

        switch (type) {
        case kEndOfFileRecord:
            if (!nextAddress) return AtLine(lineNumber, "the end-of-file record comes before any data record");
            return std::nullopt;
        case kExtendedSegmentAddress:
            base = static_cast<std::uint64_t>(record->AddressValue()) << 4;
            break;
        case kExtendedLinearAddress:
            base = static_cast<std::uint64_t>(record->AddressValue()) << 16;
            break;
        case kDataRecord: {
            if (count == 0) break;
            const std::uint64_t address = base + offset;
            if (!nextAddress) {
                if (address % kPageDataSize != 0)
                    return AtLine(lineNumber, "the first data record starts at address " + FormatHex(address, 4) +
                                                  ", not on a 256-byte page boundary");
            } else if (address != *nextAddress) {
                return AtLine(lineNumber, "data at address " + FormatHex(address, 4) +
                                              " does not follow on from the previous record, which ended before " +
                                              FormatHex(*nextAddress, 4));
            }
            nextAddress = address + count;
            result.DataBytes += count;
            if (result.DataBytes > kDeviceMemorySize)
                return AtLine(lineNumber,
                              "the image's data pass 1 MiB here: the image exceeds the 1 MiB the device addresses");
            break;
        }
        default:
            break;
        }
    }
    if (!anyRecord) return Fault{0, "the file holds no Intel HEX record: no line starts with \":\""};
    // Named after the last line, where the missing record was due.
    if (!nextAddress) return AtLine(lineNumber, "the file ends with no data record");
    return AtLine(lineNumber, "the file ends with no end-of-file record");
}

// Assembles every page as the transfer will. The data are one contiguous run, so each page
// must go to the page address after the one before: a page address that does not follow
// on would put the page somewhere else in the device, perhaps over the image's own start.
std::optional<Fault> CheckPageAddresses(const std::uint8_t* begin, const std::uint8_t* end, ImageCheck& result)
{
    std::optional<Fault> refusal;
    AssembleEveryPage(begin, end, [&](const PageAssembly& page) {
        if (!page.PageHoldsData) return true;
        const std::uint16_t address = page.LastPageAddress;
        if (result.Pages > 0 && address != result.LastPageAddress + 1u) {
            refusal = AtLine(page.LinesRead,
                             "the page completed here would be sent to page address " + FormatHex(address) +
                                 " instead of " + FormatHex(result.LastPageAddress + 1u) +
                                 ", after the page before it: the device's page addresses reach only one 64 KiB "
                                 "block under an extended linear address (type 04) record. Split the image into "
                                 "files of one 64 KiB block each, or, below 1 MiB, write it with extended segment "
                                 "address (type 02) records");
            return false;
        }
        if (result.Pages == 0) result.FirstPageAddress = address;
        result.LastPageAddress = address;
        ++result.Pages;
        return true;
    });
    return refusal;
}

}  // namespace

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
    ImageCheck result;
    std::optional<Fault> refusal;
    if (begin == end)
        refusal = Fault{0, "the file is empty"};
    else if (StartsWithByteOrderMark(begin, end))
        // The device's loader reads a line as a record only when it starts with ":": behind
        // the mark, the first record would be passed over, and the image sent without it.
        refusal = AtLine(1,
                         "the file starts with a UTF-8 byte-order mark (the bytes EF BB BF), which is no part of the "
                         "Intel HEX format: save the file as plain text without it");
    else
        refusal = CheckRecords(begin, end, result);
    if (!refusal) refusal = CheckPageAddresses(begin, end, result);
    if (refusal) return RefusedImage(refusal->Line, refusal->Reason);
    result.Accepted = true;
    return result;
}

}  // namespace quillon
