/*
 * Decides how the simulated device answers one scanned piece, without sending or writing anything
 * itself: the DeviceResponse says what to send, what to log and when. Handle settles commands and
 * junk on its own and passes a page frame that decodes to HandlePage, which counts it and applies
 * the faults. The counts of prepare commands and good pages carry over between calls, so pieces
 * must come in the order they arrived.
 */
#include "tools/devsim/DeviceModel.h"

#include <chrono>

#include "image/HexText.h"
#include "link/Protocol.h"
#include "tools/devsim/PageFrame.h"

namespace quillon::devsim {
namespace {

constexpr unsigned kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

}  // namespace

DeviceResponse DeviceModel::Handle(const ScannedPiece& piece)
{
    using namespace protocol;
    DeviceResponse response;
    response.Due = LineDone(piece);
    const std::string_view bytes = piece.Bytes;

    if (piece.Kind == PieceKind::Message) {
        if (bytes == kProbeCommand) {
            response.LogLine = bytes;
            if (!options_.Silent) response.Reply = ReplyLine(options_.Identity);
            response.Note = "probe command";
            return response;
        }
        if (bytes == kPrepareCommand || bytes == kFinishCommand) {
            if (bytes == kPrepareCommand) ++upgrades_;
            response.LogLine = bytes;
            response.Finish = bytes == kFinishCommand;
            response.Note = response.Finish ? "finish command" : "prepare command";
            return response;
        }
        // A frame that does not decode falls through to the code below, so it is answered as an
        // error and leaves the page count alone.
        if (const std::optional<ReceivedPage> page = DecodePageFrame(bytes)) return HandlePage(*page, piece);
    }

    response.LogLine = "? " + EscapeBytes(bytes);
    // Anything that began like a message but is no command and no good page frame is
    // taken for a page frame that failed its checks.
    if (piece.Kind != PieceKind::Stray) {
        if (!options_.Silent && !PagesMuted()) response.Reply = ReplyLine(std::string(1, kReplyError));
        response.Note = "bad frame of " + std::to_string(bytes.size()) + " bytes";
    } else {
        response.Note = std::to_string(bytes.size()) + " stray bytes";
    }
    return response;
}

DeviceResponse DeviceModel::HandlePage(const ReceivedPage& page, const ScannedPiece& piece)
{
    DeviceResponse response;
    response.LogLine = piece.Bytes.substr(1, kPageTextSize);
    response.Due = LineDone(piece) + std::chrono::milliseconds(options_.DelayMs);
    // Muting starts after the page that reaches the count, so judge it before counting.
    const bool muted = options_.Silent || PagesMuted();
    // Pages are numbered from 1 and the count runs on across upgrades, so a page option left at 0
    // matches no page. With MuteAfter 3, page 3 finds a count of 2 and is answered, page 4 finds 3
    // and is not.
    const unsigned number = ++goodPages_;

    const bool faulty = FaultsHold();
    std::string reply = faulty && number == options_.ResetAt ? options_.Identity : options_.Reply;
    if (faulty && number == options_.ErrorAt) {
        reply = std::string(1, protocol::kReplyError);
    } else {
        image_.Store(page);
        if (faulty && number == options_.GarbageAt) reply = std::string(1, kGarbageReply);
    }
    if (!muted) response.Reply = ReplyLine(reply);
    if (!muted && faulty && number == options_.StrayAt) response.Stray = ReplyLine(options_.Stray);
    // Set for a muted page too, although no reply goes out then.
    response.HangUp = faulty && number == options_.HangupAfter;
    response.Note = "page " + std::to_string(number) + " at " + FormatHex(page.Address) +
                    (muted ? ", no reply" : ", reply \"" + reply + "\"") +
                    (response.Stray.empty() ? "" : " after a stray line");
    return response;
}

std::string DeviceModel::ReplyLine(std::string_view text) const
{
    return std::string(text) + (options_.Crlf ? "\r\n" : "\r");
}

bool DeviceModel::FaultsHold() const
{
    // Zero means the faults never pass. With FaultyUpgrades 1 they hold until the second prepare
    // command makes the count 2.
    return options_.FaultyUpgrades == 0 || upgrades_ <= options_.FaultyUpgrades;
}

bool DeviceModel::PagesMuted() const
{
    if (!FaultsHold()) return false;
    return (options_.MuteAfter && goodPages_ >= *options_.MuteAfter) ||
           (options_.ResetAt && goodPages_ >= options_.ResetAt);
}

SteadyTime DeviceModel::LineDone(const ScannedPiece& piece) const
{
    if (options_.Baud == 0) return piece.FirstByte;
    // Multiplying before dividing keeps the precision: a 4-byte command at 9600 baud is 40 bits,
    // or 4166 microseconds.
    const auto bits = std::chrono::microseconds(piece.Bytes.size() * kBitsPerByte * 1'000'000ull / options_.Baud);
    return piece.FirstByte + bits;
}

}  // namespace quillon::devsim
