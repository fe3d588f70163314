#include "tools/devsim/MessageScanner.h"

#include "link/Protocol.h"

namespace quillon::devsim {
namespace {

// Stray bytes are handed over in runs of at most this many, so junk cannot pile up.
constexpr std::size_t kLongestStrayRun = 256;

}  // namespace

void MessageScanner::Feed(std::string_view bytes, SteadyTime now, std::vector<ScannedPiece>& pieces)
{
    for (const char byte : bytes) {
        if (byte == protocol::kFrameStart) {
            // A new message; whatever came before it is finished, "Y" or not.
            if (!collected_.empty()) Emit(inMessage_ ? PieceKind::Broken : PieceKind::Stray, pieces);
            inMessage_ = true;
        }
        if (collected_.empty()) firstByte_ = now;
        collected_ += byte;

        if (inMessage_ && byte == protocol::kFrameEnd) {
            Emit(PieceKind::Message, pieces);
        } else if (inMessage_ && collected_.size() >= protocol::kPageFrameLength) {
            // Already as long as a page frame without its "Y": no message is that long.
            Emit(PieceKind::Broken, pieces);
        } else if (!inMessage_ && collected_.size() >= kLongestStrayRun) {
            Emit(PieceKind::Stray, pieces);
        }
    }
}

void MessageScanner::Flush(std::vector<ScannedPiece>& pieces)
{
    if (!collected_.empty()) Emit(inMessage_ ? PieceKind::Broken : PieceKind::Stray, pieces);
}

void MessageScanner::Emit(PieceKind kind, std::vector<ScannedPiece>& pieces)
{
    pieces.push_back({kind, std::move(collected_), firstByte_});
    collected_.clear();
    inMessage_ = false;
}

std::string EscapeBytes(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0x0F];
        }
    }
    return text;
}

}  // namespace quillon::devsim
