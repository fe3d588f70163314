// libFuzzer target: the simulated device's message scanner, fed a byte stream cut into
// reads (StreamPieces.h), each read at a moment of its own, then flushed as at exit.
// The pieces it hands over hold every byte of the stream exactly once, in order; each
// is what its kind says (a message from "X" to its "Y", a broken one from "X" without a
// "Y", stray bytes without an "X"), none is longer than its bound, and each carries the
// moment of the read that brought its first byte. Every message also goes through the
// device's page-frame check.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Protocol.h"
#include "tests/fuzz/StreamPieces.h"
#include "tools/devsim/MessageScanner.h"
#include "tools/devsim/PageFrame.h"

namespace {

using namespace quillon;
using devsim::PieceKind;

constexpr std::size_t kLongestStray = 256;  // MessageScanner.cpp

bool HasNo(const std::string& bytes, char c, std::size_t from = 0)
{
    return bytes.find(c, from) == std::string::npos;
}

bool Valid(const devsim::ScannedPiece& piece)
{
    const std::string& b = piece.Bytes;
    if (b.empty()) return false;
    switch (piece.Kind) {
    case PieceKind::Message:
        return b.front() == protocol::kFrameStart && b.back() == protocol::kFrameEnd &&
               HasNo(b, protocol::kFrameStart, 1) && b.find(protocol::kFrameEnd) == b.size() - 1 &&
               b.size() <= protocol::kPageFrameLength;
    case PieceKind::Broken:
        return b.front() == protocol::kFrameStart && HasNo(b, protocol::kFrameStart, 1) &&
               HasNo(b, protocol::kFrameEnd) && b.size() <= protocol::kPageFrameLength;
    case PieceKind::Stray:
        return HasNo(b, protocol::kFrameStart) && b.size() <= kLongestStray;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::StreamInput input = fuzz::CutStream(data, size);
    const devsim::SteadyTime start{std::chrono::seconds(1)};

    // The moment of each stream byte: read number k arrives at start + k ms.
    std::vector<devsim::SteadyTime> arrival;
    arrival.reserve(input.Stream.size());
    devsim::MessageScanner scanner;
    std::vector<devsim::ScannedPiece> pieces;
    for (std::size_t k = 0; k < input.Pieces.size(); ++k) {
        const devsim::SteadyTime now = start + std::chrono::milliseconds(k);
        arrival.insert(arrival.end(), input.Pieces[k].size(), now);
        scanner.Feed(input.Pieces[k], now, pieces);
    }
    scanner.Flush(pieces);

    std::string joined;
    for (const devsim::ScannedPiece& piece : pieces) {
        if (!Valid(piece) || joined.size() >= arrival.size()) __builtin_trap();
        if (piece.FirstByte != arrival[joined.size()]) __builtin_trap();
        joined += piece.Bytes;
        if (piece.Kind == PieceKind::Message) {
            const auto page = devsim::DecodePageFrame(piece.Bytes);
            if (page && piece.Bytes.size() != protocol::kPageFrameLength) __builtin_trap();
        }
    }
    if (joined != input.Stream) __builtin_trap();
    return 0;
}
