#include "image/PageAssembler.h"

#include <algorithm>
#include <array>

namespace quillon {

namespace {

constexpr std::uint16_t kPageFull = static_cast<std::uint16_t>(kPageBufferSize);
constexpr std::uint16_t kPageEmpty = static_cast<std::uint16_t>(kPageHeaderSize);
constexpr std::uint8_t kFiller = 0xFF;

// The page address the records read so far give: bits 8-15 of ExtendedAddress, then PageNumber.
std::uint16_t CurrentPageAddress(const PageAssembly& s)
{
    return static_cast<std::uint16_t>((((s.PageNumber | s.ExtendedAddress) >> 8) & 0xFF) << 8 | (s.PageNumber & 0xFF));
}

// The bytes fill the page; what does not fit is carried into the next one, up to the
// carry buffer's size.
void AddDataBytes(PageAssembly& s, const std::uint8_t* data, std::size_t count)
{
    const std::size_t intoPage = std::min<std::size_t>(count, kPageFull - s.PageFill);
    std::copy_n(data, intoPage, s.PageBuffer.begin() + s.PageFill);
    s.PageFill = static_cast<std::uint16_t>(s.PageFill + intoPage);
    const std::size_t carried = std::min<std::size_t>(count - intoPage, kCarryBufferSize - s.CarryCount);
    std::copy_n(data + intoPage, carried, s.CarryBuffer.begin() + s.CarryCount);
    s.CarryCount = static_cast<std::uint16_t>(s.CarryCount + carried);
}

}  // namespace

void WritePageText(std::uint16_t address, const std::uint8_t* data, char* text)
{
    ByteToHex(static_cast<std::uint8_t>(address >> 8), text);
    ByteToHex(static_cast<std::uint8_t>(address & 0xFF), text + 2);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < kPageDataSize; ++i) sum = static_cast<std::uint16_t>(sum + data[i]);
    ByteToHex(static_cast<std::uint8_t>(sum >> 8), text + 4);
    ByteToHex(static_cast<std::uint8_t>(sum & 0xFF), text + 6);
    for (std::size_t i = 0; i < kPageDataSize; ++i) ByteToHex(data[i], text + 8 + 2 * i);
}

void TakeRecord(PageAssembly& s, const HexRecord& record, const std::uint8_t* data)
{
    const std::uint8_t type = record.Type;
    if (type != kEndOfFileRecord && type != kStartSegmentAddress && type != kStartLinearAddress)
        s.PageNumber = static_cast<std::uint16_t>(record.Offset >> 8);
    // Only the records that carry data or an address are held to their checksum.
    const bool tested = type == kDataRecord || type == kExtendedSegmentAddress || type == kExtendedLinearAddress;
    if (tested && !record.ChecksumMatches) s.ChecksumError = true;

    switch (type) {
    case kDataRecord:
        AddDataBytes(s, data, record.Count);
        // Taken after each data record, so that records without data between the last
        // data record and the end-of-file record (a zero-length data record, an extended-
        // address record, an unknown type) cannot move the last page away from its data.
        if (record.Count > 0) s.FillingPageAddress = CurrentPageAddress(s);
        break;
    case kEndOfFileRecord:
        s.EndOfImage = true;
        break;
    case kExtendedSegmentAddress:
        s.ExtendedAddress = (record.AddressValue() >> 4) & 0x0F00u;
        break;
    case kExtendedLinearAddress:
        s.ExtendedAddress = record.AddressValue();
        break;
    default:
        break;
    }
}

bool PageDone(const PageAssembly& s)
{
    return s.PageFill >= kPageFull || s.EndOfImage;
}

void ClosePage(PageAssembly& s)
{
    s.PageHoldsData = false;
    // Nothing left for this page: the previous page ended with the last data byte.
    if (s.PageFill == kPageEmpty) return;
    std::fill(s.PageBuffer.begin() + s.PageFill, s.PageBuffer.end(), kFiller);
    // A last page made only of bytes carried over was never labelled by a record of
    // its own: it follows the page before it.
    s.LastPageAddress = s.FillingPageAddress.value_or(static_cast<std::uint16_t>(s.LastPageAddress + 1));
    s.FillingPageAddress.reset();
    s.PageHoldsData = true;
}

void StartNextPage(PageAssembly& s)
{
    std::copy_n(s.CarryBuffer.begin(), s.CarryCount, s.PageBuffer.begin() + kPageEmpty);
    s.PageFill = static_cast<std::uint16_t>(kPageEmpty + s.CarryCount);
    s.CarryCount = 0;
}

void AssemblePage(PageAssembly& s)
{
    s.PageHoldsData = false;
    while (!PageDone(s)) {
        if (s.ReadPointer == nullptr || s.ReadPointer >= s.ImageEnd) {
            // No end-of-file record before the end of the image (refused at load): end
            // here rather than read past the image.
            s.EndOfImage = true;
            break;
        }
        const std::optional<HexRecord> record = ReadRecord(TakeLine(s.ReadPointer, s.ImageEnd));
        ++s.LinesRead;
        if (!record) continue;
        std::array<std::uint8_t, 255> data;
        for (std::size_t k = 0; k < record->Count; ++k) data[k] = record->DataByte(k);
        TakeRecord(s, *record, data.data());
    }
    ClosePage(s);
    if (s.PageHoldsData) WritePageText(s.LastPageAddress, s.PageBuffer.data() + kPageHeaderSize, s.PageText.data());
    StartNextPage(s);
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
    s.FillingPageAddress.reset();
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
