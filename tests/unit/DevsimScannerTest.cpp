// How the simulated device cuts the bytes arriving on its line into messages: reads of
// any size, a lost "Y", an over-long message, bytes outside any message.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/DevsimTestSupport.h"
#include "tools/devsim/MessageScanner.h"

namespace quillon::test {
namespace {

using devsim::PieceKind;
using devsim::ScannedPiece;

// Feeds timed reads to a devsim::MessageScanner and compares the pieces it cuts with the expected
// ones, in order. A case lists its reads and its pieces; one scanner takes all the reads of a
// case, then Flush brings out what it still holds. Describe turns each piece into a line with its
// kind, its escaped bytes and the time of its first byte, counted from kStart like the times of
// the reads.
struct Arrival {
    std::string Bytes;  // one read
    int AtMs;
};

struct ScannerCase {
    const char* Name;
    std::vector<Arrival> Reads;
    // Each piece as "Message|Broken|Stray <bytes escaped> @<ms of its first byte>".
    std::vector<std::string> Pieces;
};

void PrintTo(const ScannerCase& c, std::ostream* out)
{
    *out << c.Name;
}

const devsim::SteadyTime kStart{std::chrono::seconds(100)};

// Escaping keeps control characters readable and lets an expected line be written as plain text. A
// backslash itself comes out as \x5C, so it cannot be mistaken for the start of an escape.
std::string Describe(const ScannedPiece& piece)
{
    const char* kind = piece.Kind == PieceKind::Message  ? "Message"
                       : piece.Kind == PieceKind::Broken ? "Broken"
                                                         : "Stray";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(piece.FirstByte - kStart).count();
    return std::string(kind) + " " + devsim::EscapeBytes(piece.Bytes) + " @" + std::to_string(ms);
}

// The two strings must stay above the table and in this order: objects in one source file are
// initialised from top to bottom, and the frame and the table are built from them.
const std::string kPageText = PageTextFor(0x0012, PatternPage(1));
const std::string kFrame = "X" + kPageText + "Y";

// The lengths work out as follows. Of "X", 600 zeros and "Y", the first 522 characters are given
// up as Broken ("X" and 521 zeros), and the other 79 zeros and the "Y" become Stray. A stray run
// of 600 dots comes out as 256 + 256 + 88. A run can span reads and keeps its first time: "\r" at
// 0 and "\n" at 4 are one piece @0.
const ScannerCase kScannerCases[] = {
    {"WholeCommand", {{"X11Y", 0}}, {"Message X11Y @0"}},
    {"CommandInThreeReads", {{"X", 0}, {"11", 3}, {"Y", 7}}, {"Message X11Y @0"}},
    {"ThreeMessagesInOneRead",
     {{"X11YX44Y" + kFrame, 0}},
     {"Message X11Y @0", "Message X44Y @0", "Message " + kFrame + " @0"}},
    {"ReadHoldsTheEndOfOneAndTheStartOfTheNext",
     {{"X1", 0}, {"1YX4", 5}, {"4Y", 9}},
     {"Message X11Y @0", "Message X44Y @5"}},
    {"PageFrameInPieces",
     {{kFrame.substr(0, 1), 0}, {kFrame.substr(1, 300), 2}, {kFrame.substr(301), 4}},
     {"Message " + kFrame + " @0"}},
    {"LostYEndsAtTheNextX", {{"X11X44Y", 0}}, {"Broken X11 @0", "Message X44Y @0"}},
    {"PageFrameWithoutYEndsAtTheNextX",
     {{"X" + kPageText, 0}, {"X11Y", 6}},
     {"Broken X" + kPageText + " @0", "Message X11Y @6"}},
    // No message is longer than a page frame: the scanner gives up at that length and
    // is back in step at the next "X".
    {"OverLongMessageIsCutAtAPageFrameLength",
     {{"X" + std::string(600, '0') + "Y", 0}, {"X11Y", 8}},
     {"Broken X" + std::string(521, '0') + " @0", "Stray " + std::string(79, '0') + "Y @0", "Message X11Y @8"}},
    {"BytesBeforeAMessageAreStray", {{"\r\n\x01", 0}, {"X11Y", 3}}, {"Stray \\x0D\\x0A\\x01 @0", "Message X11Y @3"}},
    {"YOutsideAMessageIsStray", {{"YX11Y", 0}}, {"Stray Y @0", "Message X11Y @0"}},
    {"LongStrayRunsAreHandedOverInPieces",
     {{std::string(600, '.'), 0}},
     {"Stray " + std::string(256, '.') + " @0", "Stray " + std::string(256, '.') + " @0",
      "Stray " + std::string(88, '.') + " @0"}},
    {"StrayRunStartsWhenItsFirstByteCame",
     {{"X11Y\r", 0}, {"\n", 4}, {"X44Y", 9}},
     {"Message X11Y @0", "Stray \\x0D\\x0A @0", "Message X44Y @9"}},
    {"MessageCutShortIsHandedOverAtExit", {{"X44Y", 0}, {"X9", 2}}, {"Message X44Y @0", "Broken X9 @2"}},
    {"BackslashIsEscapedInTheLogText", {{"\\", 0}}, {"Stray \\x5C @0"}},
};

class DevsimScanner : public ::testing::TestWithParam<ScannerCase> {};

TEST_P(DevsimScanner, CutsReadsIntoPieces)
{
    // The scanner lives across all reads of the case, since a message may start in one and end in
    // another. Feed adds to the same vector each time.
    devsim::MessageScanner scanner;
    std::vector<ScannedPiece> pieces;
    for (const Arrival& read : GetParam().Reads)
        scanner.Feed(read.Bytes, kStart + std::chrono::milliseconds(read.AtMs), pieces);
    // Without this call an unfinished end would be lost: the "X9" of
    // MessageCutShortIsHandedOverAtExit, or a stray run that no message has followed yet.
    scanner.Flush(pieces);

    std::vector<std::string> described;
    for (const ScannedPiece& piece : pieces) described.push_back(Describe(piece));
    // Comparing whole vectors also catches a piece too many or in the wrong place.
    EXPECT_EQ(described, GetParam().Pieces);
}

INSTANTIATE_TEST_SUITE_P(Reads, DevsimScanner, ::testing::ValuesIn(kScannerCases),
                         [](const ::testing::TestParamInfo<ScannerCase>& tested) { return tested.param.Name; });

}  // namespace
}  // namespace quillon::test
