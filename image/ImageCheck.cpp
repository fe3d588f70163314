#include "image/ImageCheck.h"

#include <bitset>
#include <memory>
#include <optional>
#include <string_view>

#include "image/HexText.h"
#include "image/PageAssembler.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

std::string AtLine(std::uint32_t line, const std::string& what)
{
    return std::string(text::kInvalidHexFile) + "line " + std::to_string(line) + ": " + what;
}

// Reads the records as the Intel HEX format defines their addresses and checks that the
// data form one contiguous run from a page boundary. Returns the refusal, if any.
std::optional<std::string> CheckRecords(const std::uint8_t* begin, const std::uint8_t* end, ImageCheck& result)
{
    const std::uint8_t* pointer = begin;
    std::uint32_t lineNumber = 0;
    std::uint64_t base = 0;  // from the latest extended-address record
    std::optional<std::uint64_t> nextAddress;
    while (pointer < end) {
        const std::optional<HexRecord> record = ReadRecord(TakeLine(pointer, end));
        ++lineNumber;
        if (!record) continue;

        if (record->Line.size() < RecordLineLength(0)) return AtLine(lineNumber, "the record is too short");
        const std::uint8_t count = record->Count;
        if (!record->Complete)
            return AtLine(lineNumber,
                          "the record is shorter than its byte count (" + std::to_string(count) + " bytes) requires");
        const std::uint16_t offset = record->Offset;
        const std::uint8_t type = record->Type;

        const bool tested = type == kDataRecord || type == kExtendedSegmentAddress || type == kExtendedLinearAddress;
        if (tested && result.FirstChecksumErrorLine == 0 && !record->ChecksumMatches)
            result.FirstChecksumErrorLine = lineNumber;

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
            break;
        }
        default:
            break;
        }
    }
    // Named after the last line, where the missing record was due.
    if (!nextAddress) return AtLine(lineNumber, "the file ends with no data record");
    return AtLine(lineNumber, "the file ends with no end-of-file record");
}

// Assembles every page as the transfer will and refuses two pages under one address.
std::optional<std::string> CheckPageAddresses(const std::uint8_t* begin, const std::uint8_t* end,
                                              ImageCheck& result)
{
    auto seen = std::make_unique<std::bitset<65536>>();
    std::optional<std::string> refusal;
    AssembleEveryPage(begin, end, [&](const PageAssembly& page) {
        if (!page.PageHoldsData) return true;
        const std::uint16_t address = page.LastPageAddress;
        if (seen->test(address)) {
            refusal = AtLine(page.LinesRead, "the page completed here would be sent to page address " +
                                                 FormatHex(address, 4) + ", like an earlier page");
            return false;
        }
        seen->set(address);
        if (result.Pages == 0) result.FirstPageAddress = address;
        result.LastPageAddress = address;
        ++result.Pages;
        return true;
    });
    return refusal;
}

}  // namespace

ImageCheck CheckImage(const std::uint8_t* begin, const std::uint8_t* end)
{
    ImageCheck result;
    std::optional<std::string> refusal;
    if (begin == end)
        refusal = std::string(text::kInvalidHexFile) + "the file is empty";
    else
        refusal = CheckRecords(begin, end, result);
    if (!refusal) refusal = CheckPageAddresses(begin, end, result);
    if (refusal) {
        result.Refusal = *refusal;
        return result;
    }
    result.Accepted = true;
    return result;
}

}  // namespace quillon
