#include "image/PageAssembler.h"

#include <memory>
#include <optional>
#include <string_view>

#include "image/HexText.h"

namespace quillon {

namespace {

constexpr std::uint16_t kPageFull = static_cast<std::uint16_t>(kPageBufferSize);
constexpr std::uint16_t kPageEmpty = static_cast<std::uint16_t>(kPageHeaderSize);
constexpr std::uint8_t kFiller = 0xFF;

void WritePageText(UpgradeState& s, std::uint16_t address)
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
std::uint16_t CurrentPageAddress(const UpgradeState& s)
{
    return static_cast<std::uint16_t>((((s.PageNumber | s.ExtendedAddress) >> 8) & 0xFF) << 8 | (s.PageNumber & 0xFF));
}

// Labels, writes and closes the complete page; the carried bytes open the next one.
// `dataAddress` is the page address as it stood after the last data record that put
// bytes into this page, if one did in this call.
void CompletePage(UpgradeState& s, std::optional<std::uint16_t> dataAddress)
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

void AddDataBytes(UpgradeState& s, std::string_view line, std::uint8_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t byte = DecodeByte(line, kRecordDataColumn + 2 * k);
        if (s.PageFill < kPageFull)
            s.PageBuffer[s.PageFill++] = byte;
        else if (s.CarryCount < kCarryBufferSize)
            s.CarryBuffer[s.CarryCount++] = byte;
    }
}

}  // namespace

void AssemblePage(UpgradeState& s)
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
            std::string_view line = TakeLine(s.ReadPointer, s.ImageEnd);
            ++s.LinesRead;
            if (line.empty() || line[0] != ':') continue;

            const std::uint8_t count = DecodeByte(line, 1);
            const std::uint16_t offset = DecodeOffset(line, 3);
            const std::uint8_t type = DecodeByte(line, 7);
            if (type != kEndOfFileRecord && type != kStartSegmentAddress && type != kStartLinearAddress)
                s.PageNumber = static_cast<std::uint16_t>(offset >> 8);

            switch (type) {
            case kDataRecord:
                if (!RecordChecksumMatches(line, count)) s.ChecksumError = true;
                AddDataBytes(s, line, count);
                if (count > 0) dataAddress = CurrentPageAddress(s);
                break;
            case kEndOfFileRecord:
                s.EndOfImage = true;
                break;
            case kExtendedSegmentAddress:
                if (!RecordChecksumMatches(line, count)) s.ChecksumError = true;
                s.ExtendedAddress = (DecodeWide(line, kRecordDataColumn) >> 4) & 0x0F00u;
                break;
            case kExtendedLinearAddress:
                if (!RecordChecksumMatches(line, count)) s.ChecksumError = true;
                s.ExtendedAddress = DecodeWide(line, kRecordDataColumn);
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

void AssembleEveryPage(const std::uint8_t* begin, const std::uint8_t* end,
                       const std::function<bool(const UpgradeState&)>& after)
{
    auto state = std::make_unique<UpgradeState>();  // large buffers: not on the stack
    state->ImageStart = state->ReadPointer = begin;
    state->ImageEnd = end;
    while (!state->EndOfImage) {
        AssemblePage(*state);
        if (!after(*state)) return;
    }
}

}  // namespace quillon
