#pragma once
// The page, as the device takes it: 256 data bytes behind a 4-byte header (the page
// address and the 16-bit sum of the data), sent as hexadecimal text, two characters a
// byte: 520 characters. The page model cuts images into such pages; the device link
// frames their text.
#include <cstddef>

namespace quillon {

inline constexpr std::size_t kPageDataSize = 256;
inline constexpr std::size_t kPageHeaderSize = 4;  // reserved positions before the data
inline constexpr std::size_t kPageBufferSize = kPageHeaderSize + kPageDataSize;
inline constexpr std::size_t kPageTextSize = 2 * kPageBufferSize;
static_assert(kPageTextSize == 520);

// The memory the device addresses: an image holds at most this many data bytes.
inline constexpr std::size_t kDeviceMemorySize = std::size_t{1} << 20;

}  // namespace quillon
