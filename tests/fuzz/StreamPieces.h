#pragma once
// How the fuzz targets that take a byte stream read their input: the first byte says how
// the stream after it is cut into pieces (each piece one arrival on the line, or one read),
// and carries one flag of the target's own.
//   bits 0-1  0: the whole stream as one piece   1: pieces of one byte
//             2: pieces of 1 to 8 bytes          3: pieces of 1 to 160 bytes
//   bit 2     the target's flag
//   bits 3-7  the seed of the piece lengths (modes 2 and 3)
// The digits "0" to "7" as first byte give the four ways of cutting without and with the
// flag, which keeps the seed files readable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace quillon::fuzz {

struct StreamInput {
    bool Flag = false;
    std::string_view Stream;
    std::vector<std::string_view> Pieces;  // cut from Stream, in order, none empty
};

inline StreamInput CutStream(const std::uint8_t* data, std::size_t size)
{
    StreamInput input;
    if (size == 0) return input;
    const std::uint8_t control = data[0];
    input.Flag = (control & 0x04) != 0;
    input.Stream = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);

    const unsigned mode = control & 0x03;
    std::minstd_rand lengths(control >> 3 | 0x100u);
    const std::size_t longest = mode == 2 ? 8 : 160;
    for (std::size_t at = 0; at < input.Stream.size();) {
        std::size_t length = input.Stream.size() - at;
        if (mode == 1) length = 1;
        if (mode >= 2) length = std::min<std::size_t>(length, 1 + lengths() % longest);
        input.Pieces.push_back(input.Stream.substr(at, length));
        at += length;
    }
    return input;
}

}  // namespace quillon::fuzz
