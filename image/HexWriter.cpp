#include "image/HexWriter.h"

#include <algorithm>
#include <optional>

#include "image/HexText.h"

namespace quillon {

std::string FormatRecord(std::uint8_t type, std::uint16_t offset, const std::uint8_t* data, std::size_t count)
{
    std::string line(RecordLineLength(count), ':');
    std::uint8_t sum = 0;
    std::size_t column = 1;
    auto put = [&](std::uint8_t byte) {
        ByteToHex(byte, &line[column]);
        column += 2;
        sum = static_cast<std::uint8_t>(sum + byte);
    };
    put(static_cast<std::uint8_t>(count));
    put(static_cast<std::uint8_t>(offset >> 8));
    put(static_cast<std::uint8_t>(offset & 0xFF));
    put(type);
    for (std::size_t i = 0; i < count; ++i) put(data[i]);
    put(static_cast<std::uint8_t>(-sum));
    return line;
}

std::string FormatIntelHex(std::uint32_t address, const std::vector<std::uint8_t>& data, std::size_t recordSize,
                           const std::string& lineEnd)
{
    std::string text;
    text.reserve(data.size() * 2 + (data.size() / recordSize + 2) * (RecordLineLength(0) + lineEnd.size()));
    std::optional<std::uint32_t> block;  // the 64 KiB block the latest address record names
    std::size_t at = 0;
    while (at < data.size()) {
        const std::uint32_t here = address + static_cast<std::uint32_t>(at);
        if (here >> 16 != block.value_or(0)) {
            block = here >> 16;
            // Below 1 MiB a segment record names the block: the page addresses the device
            // is sent then match the data's addresses. Above, only a linear record can.
            const bool segment = *block < 0x10;
            const std::uint16_t value = static_cast<std::uint16_t>(segment ? *block << 12 : *block);
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
            text += FormatRecord(segment ? kExtendedSegmentAddress : kExtendedLinearAddress, 0, bytes, 2) + lineEnd;
        }
        // A record does not run across a 64 KiB boundary.
        std::size_t count = std::min(recordSize, data.size() - at);
        count = std::min<std::size_t>(count, 0x10000u - (here & 0xFFFFu));
        text += FormatRecord(kDataRecord, static_cast<std::uint16_t>(here & 0xFFFF), &data[at], count) + lineEnd;
        at += count;
    }
    text += FormatRecord(kEndOfFileRecord, 0, nullptr, 0) + lineEnd;
    return text;
}

}  // namespace quillon
