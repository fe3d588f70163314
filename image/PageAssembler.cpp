#include "image/PageAssembler.h"

#include <optional>
#include <string_view>

#include "image/HexText.h"

namespace quillon {

namespace {

constexpr std::uint16_t kPageFull = static_cast<std::uint16_t>(kPageBufferSize);
constexpr std::uint16_t kPageEmpty = static_cast<std::uint16_t>(kPageHeaderSize);
constexpr std::uint8_t kFiller = 0xFF;

void WritePageText(PageAssembly& s, std::uint16_t address)
{
    char* text = s.PageText.data();
    ByteToHex(static_cast<std::uint8_t>(address >> 8), text);
    ByteToHex(static_cast<std::uint8_t>(address & 0xFF), text + 2);
    std::uint16_t sum = 0;
    for (std::size_t i = kPageHeaderSize; i < kPageBufferSize; ++i)
        sum = static_cast<std::uint16_t>(sum + s.PageBuffer[i]);
    ByteToHex(static_cast<std::uint8_t>(sum >> 8), text + 4);
    ByteToHex(static_cast<std::uint8_t>(sum & 0xFF), text + 6);
    for (std::size_t i = kPageHeaderSize; i < kPageBufferSize; ++i)
        ByteToHex(s.PageBuffer[i], text + 8 + 2 * (i - kPageHeaderSize));
}

// The page address the records read so far give: bits 8-15 of ExtendedAddress, then PageNumber.
std::uint16_t CurrentPageAddress(const PageAssembly& s)
{
    return static_cast<std::uint16_t>((((s.PageNumber | s.ExtendedAddress) >> 8) & 0xFF) << 8 | (s.PageNumber & 0xFF));
}

// Labels, writes and closes the complete page; the carried bytes open the next one.
// `dataAddress` is the page address as it stood after the last data record that put
// bytes into this page, if one did in this call.
void CompletePage(PageAssembly& s, std::optional<std::uint16_t> dataAddress)
{
    // A last page made only of bytes carried over was never labelled by a record of
    // its own: it follows the page before it.
    const std::uint16_t address = dataAddress ? *dataAddress : static_cast<std::uint16_t>(s.LastPageAddress + 1);
    WritePageText(s, address);
    s.LastPageAddress = address;
    s.PageHoldsData = true;

    for (std::uint16_t i = 0; i < s.CarryCount; ++i) s.PageBuffer[kPageHeaderSize + i] = s.CarryBuffer[i];
    s.PageFill = static_cast<std::uint16_t>(kPageEmpty + s.CarryCount);
    s.CarryCount = 0;
}

void AddDataBytes(PageAssembly& s, const HexRecord& record)
{
    for (std::size_t k = 0; k < record.Count; ++k) {
        const std::uint8_t byte = record.DataByte(k);
        if (s.PageFill < kPageFull)
            s.PageBuffer[s.PageFill++] = byte;
        else if (s.CarryCount < kCarryBufferSize)
            s.CarryBuffer[s.CarryCount++] = byte;
    }
}

}  // namespace

void AssemblePage(PageAssembly& s)
{
    s.PageHoldsData = false;
    // Taken after each data record, so that records without data between the last
    // data record and the end-of-file record (a zero-length data record, an extended-
    // address record, an unknown type) cannot move the last page away from its data.
    std::optional<std::uint16_t> dataAddress;
    while (s.PageFill < kPageFull) {
        if (s.ReadPointer == nullptr || s.ReadPointer >= s.ImageEnd) {
            // No end-of-file record before the end of the image (refused at load): end
            // here rather than read past the image.
            s.EndOfImage = true;
        } else {
            const std::optional<HexRecord> record = ReadRecord(TakeLine(s.ReadPointer, s.ImageEnd));
            ++s.LinesRead;
            if (!record) continue;

            const std::uint8_t type = record->Type;
            if (type != kEndOfFileRecord && type != kStartSegmentAddress && type != kStartLinearAddress)
                s.PageNumber = static_cast<std::uint16_t>(record->Offset >> 8);
            // Only the records that carry data or an address are held to their checksum.
            const bool tested =
                type == kDataRecord || type == kExtendedSegmentAddress || type == kExtendedLinearAddress;
            if (tested && !record->ChecksumMatches) s.ChecksumError = true;

            switch (type) {
            case kDataRecord:
                AddDataBytes(s, *record);
                if (record->Count > 0) dataAddress = CurrentPageAddress(s);
                break;
            case kEndOfFileRecord:
                s.EndOfImage = true;
                break;
            case kExtendedSegmentAddress:
                s.ExtendedAddress = (record->AddressValue() >> 4) & 0x0F00u;
                break;
            case kExtendedLinearAddress:
                s.ExtendedAddress = record->AddressValue();
                break;
            default:
                break;
            }
        }

        if (s.EndOfImage) {
            // Nothing left for this page: the previous page ended with the last data byte.
            if (s.PageFill == kPageEmpty) return;
            while (s.PageFill < kPageFull) s.PageBuffer[s.PageFill++] = kFiller;
        }
    }
    CompletePage(s, dataAddress);
}

void StartPageSequence(PageAssembly& s)
{
    s.ReadPointer = s.ImageStart;
    s.LinesRead = 0;
    s.PageFill = kPageEmpty;
    s.CarryCount = 0;
    s.PageNumber = 0;
    s.ExtendedAddress = 0;
    s.EndOfImage = false;
    s.ChecksumError = false;
    s.PageHoldsData = false;
}

void AssembleEveryPage(const std::uint8_t* begin, const std::uint8_t* end,
                       const std::function<bool(const PageAssembly&)>& after)
{
    PageAssembly assembly;
    assembly.ImageStart = assembly.ReadPointer = begin;
    assembly.ImageEnd = end;
    while (!assembly.EndOfImage) {
        AssemblePage(assembly);
        if (!after(assembly)) return;
    }
}

}  // namespace quillon
