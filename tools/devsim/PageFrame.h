#pragma once
// The checks the device makes on a page frame before it writes the page.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "link/Protocol.h"

namespace quillon::devsim {

using PageBytes = std::array<std::uint8_t, kPageDataSize>;

struct ReceivedPage {
    std::uint16_t Address;  // AddressHigh and AddressLow
    PageBytes Data;
};

// The page of a frame ("X", page text, "Y") that is exactly a page frame long, holds
// only upper-case hexadecimal digits between its ends and whose DataSum matches its
// data; nothing otherwise.
std::optional<ReceivedPage> DecodePageFrame(std::string_view frame);

}  // namespace quillon::devsim
