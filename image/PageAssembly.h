#pragma once
// The state of cutting one loaded HEX image into pages: where reading stands in the
// image, the page being filled, the bytes carried over into the next page, and the text
// of the page completed last. The upgrade state holds one; the image check makes its own,
// and so does the dry run's load, through it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/PageGeometry.h"

namespace quillon {

// A record carries at most 255 data bytes; at least one of them fits the page it completes.
inline constexpr std::size_t kCarryBufferSize = 254;

struct PageAssembly {
    // The image as loaded, and the start of the next line to read.
    const std::uint8_t* ImageStart = nullptr;
    const std::uint8_t* ImageEnd = nullptr;
    const std::uint8_t* ReadPointer = nullptr;

    std::array<std::uint8_t, kPageBufferSize> PageBuffer{};
    std::uint16_t PageFill = kPageHeaderSize;
    std::array<std::uint8_t, kCarryBufferSize> CarryBuffer{};
    std::uint16_t CarryCount = 0;
    std::uint16_t PageNumber = 0;
    std::uint32_t ExtendedAddress = 0;
    bool EndOfImage = false;
    bool ChecksumError = false;
    std::array<char, kPageTextSize> PageText{};
    // False when the end-of-file record found nothing left to send (the previous page
    // ended exactly with the last data byte): PageText then holds no new page.
    bool PageHoldsData = false;
    // The page address (AddressHigh, AddressLow) of the page completed last.
    std::uint16_t LastPageAddress = 0;
    // The page address as it stood after the last data record that put bytes into the page
    // being filled, if one has: the label that page gets.
    std::optional<std::uint16_t> FillingPageAddress;
    // Lines taken from the image so far; the number of the line read last.
    std::uint32_t LinesRead = 0;
};

// A page as the transfer sends it, without its text: its page address and its data.
struct ImagePage {
    std::uint16_t Address = 0;
    std::array<std::uint8_t, kPageDataSize> Data{};

    bool operator==(const ImagePage&) const = default;
};

// Starts the page sequence afresh from the first line of the image, whatever an earlier
// sequence left behind: an empty page, nothing carried, no address, no end or error seen.
void StartPageSequence(PageAssembly& assembly);

}  // namespace quillon
