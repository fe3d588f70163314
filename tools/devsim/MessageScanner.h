#pragma once
// Cuts the bytes arriving on the line into messages. A message starts at "X" and ends
// at the next "Y" (a page text is hexadecimal, so never holds a "Y"). A message whose
// "Y" was lost ends at the next "X", or once it is longer than a page frame, so that one
// garbled message cannot throw the scanner out of step for good.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::devsim {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class PieceKind {
    Message,  // "X" ... "Y"
    Broken,   // started with "X", but no "Y" came in time
    Stray,    // bytes outside any message
};

struct ScannedPiece {
    PieceKind Kind;
    std::string Bytes;
    SteadyTime FirstByte;  // when its first byte arrived
};

class MessageScanner {
public:
    // Bytes read together share the time they arrived at.
    void Feed(std::string_view bytes, SteadyTime now, std::vector<ScannedPiece>& pieces);
    // Hands over whatever is still collected (at exit).
    void Flush(std::vector<ScannedPiece>& pieces);

private:
    void Emit(PieceKind kind, std::vector<ScannedPiece>& pieces);

    std::string collected_;
    bool inMessage_ = false;
    SteadyTime firstByte_{};
};

// Bytes as log text: 0x20-0x7E as they are, every other byte and "\" as \xHH.
std::string EscapeBytes(std::string_view bytes);

}  // namespace quillon::devsim
