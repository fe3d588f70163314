// libFuzzer target: the telnet codec of network ports, fed what a server sends as a byte
// stream cut into reads (StreamPieces.h): IAC anywhere, options, subnegotiations cut
// anywhere or never ended. However the stream is cut, the codec reads it as it reads the
// whole: the same line bytes, the same refusals, the same answer to the option, the same
// acknowledgements. It never gives more line bytes than it got, and owes at most one
// three-byte refusal per three bytes. With the flag, the stream is the line's own bytes:
// escaped and read back, they come out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/TelnetCodec.h"
#include "tests/fuzz/StreamPieces.h"

namespace {

using namespace quillon;

struct Reading {
    std::string Data;
    std::string Answers;
    TelnetCodec::Answer Answer = TelnetCodec::Answer::None;
    TelnetCodec::Acknowledgements Acknowledged{};
};

template <typename Pieces>
Reading Read(const Pieces& pieces)
{
    TelnetCodec codec;
    Reading reading;
    for (std::string_view piece : pieces) {
        codec.Feed(piece, reading.Data, reading.Answers);
        // The latest acknowledgement of each setting counts, as the port keeps it.
        const TelnetCodec::Acknowledgements taken = codec.TakeAcknowledgements();
        for (std::size_t i = 0; i < taken.size(); ++i)
            if (taken[i]) reading.Acknowledged[i] = taken[i];
    }
    reading.Answer = codec.ComPortAnswer();
    return reading;
}

void Check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::StreamInput input = fuzz::CutStream(data, size);
    if (input.Flag) {
        std::string wire;
        TelnetCodec::AppendEscaped(input.Stream, wire);
        std::vector<std::string_view> pieces;
        // The escaped stream cut at the same lengths as the pieces, as far as they go.
        std::size_t at = 0;
        for (std::string_view piece : input.Pieces) {
            if (at >= wire.size()) break;
            pieces.push_back(std::string_view(wire).substr(at, piece.size()));
            at += piece.size();
        }
        if (at < wire.size()) pieces.push_back(std::string_view(wire).substr(at));
        const Reading back = Read(pieces);
        Check(back.Data == input.Stream);
        Check(back.Answers.empty());
        return 0;
    }
    const Reading whole = Read(std::vector<std::string_view>{input.Stream});
    const Reading cut = Read(input.Pieces);
    Check(cut.Data == whole.Data);
    Check(cut.Answers == whole.Answers);
    Check(cut.Answer == whole.Answer);
    Check(cut.Acknowledged == whole.Acknowledged);
    Check(whole.Data.size() <= input.Stream.size());
    Check(whole.Answers.size() <= input.Stream.size());
    return 0;
}
