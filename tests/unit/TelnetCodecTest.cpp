// The telnet codec of network ports: what it sends for the line settings and the line's
// bytes, and what it makes of what a server sends, however the bytes are cut.
#include <gtest/gtest.h>

#include "platform/TelnetCodec.h"
#include "tests/support/TelnetBytes.h"

namespace quillon::test {
namespace {

// The client's side of the wire: the offer, each setting's request, and the escaping of the line's
// own bytes.
TEST(TelnetCodec, RequestsCarryTheOptionsCommandsWithTheirValuesEscaped)
{
    EXPECT_EQ(TelnetCodec::OfferComPortControl(), Bytes({IAC, WILL, COM}));
    struct Case {
        ComPortSetting setting;
        std::uint32_t value;
        std::string bytes;
    };
    // The rate is sent as four bytes, highest first: 115200 is 0x0001C200, so 00 01 C2 00. In
    // 0xFF00FFFF three bytes equal IAC and are doubled, so its four bytes become seven. The other
    // settings take one byte. Flow control, DTR and RTS share command 5 and are told apart by
    // their values 1, 9 and 12 alone.
    const Case cases[] = {
        {ComPortSetting::BaudRate, 115200, Bytes({IAC, SB, COM, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE})},
        {ComPortSetting::BaudRate, 0xFF00FFFF,
         Bytes({IAC, SB, COM, 1, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, IAC, SE})},
        {ComPortSetting::DataSize, 8, Bytes({IAC, SB, COM, 2, 8, IAC, SE})},
        {ComPortSetting::Parity, comport::kParityNone, Bytes({IAC, SB, COM, 3, 1, IAC, SE})},
        {ComPortSetting::StopSize, comport::kOneStopBit, Bytes({IAC, SB, COM, 4, 1, IAC, SE})},
        {ComPortSetting::FlowControl, comport::kNoFlowControl, Bytes({IAC, SB, COM, 5, 1, IAC, SE})},
        {ComPortSetting::Dtr, comport::kDtrOff, Bytes({IAC, SB, COM, 5, 9, IAC, SE})},
        {ComPortSetting::Rts, comport::kRtsOff, Bytes({IAC, SB, COM, 5, 12, IAC, SE})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TelnetCodec::RequestSetting(c.setting, c.value), c.bytes) << static_cast<int>(c.setting);

    // Only 0xFF is doubled and zero passes unchanged, so these six bytes become nine.
    std::string wire;
    TelnetCodec::AppendEscaped(Bytes({'X', 0xFF, 0, 0xFF, 0xFF, 'Y'}), wire);
    EXPECT_EQ(wire, Bytes({'X', 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'Y'}));
}

// What a server sends, and what the client makes of it: the line's bytes, the refusals it
// owes, its answer to the option and the acknowledgements.
struct ServerCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string received;
    std::string data;
    // The bytes the client has to send back to the server, in order.
    std::string answers;
    TelnetCodec::Answer answer;
    // "BaudRate=9600 Dtr=9" in the settings' order; "" for none.
    std::string acknowledged;
};

// Writes the acknowledgements as one line of text, so that a failed comparison shows settings by
// name. Settings that were not acknowledged hold no value and are skipped.
std::string AcknowledgedText(const TelnetCodec::Acknowledgements& acknowledged)
{
    // Indexed by position in the acknowledgements, so the names must keep the settings' order and
    // there must be one for each.
    static const char* const kNames[] = {"BaudRate", "DataSize", "Parity", "StopSize", "FlowControl", "Dtr", "Rts"};
    std::string text;
    for (std::size_t i = 0; i < acknowledged.size(); ++i)
        if (acknowledged[i])
            text += (text.empty() ? "" : " ") + std::string(kNames[i]) + "=" + std::to_string(*acknowledged[i]);
    return text;
}

// A WILL is answered with DONT and a DO with WONT, while WONT and DONT get no reply. DO for the
// port option is the exception: it accepts the client's own offer and needs no answer. An
// acknowledgement carries its request's command plus 100, so 101 with 00 00 25 80 is a rate of
// 9600. With a doubled IAC, 00 00 FF 00 is 65280. Command 105 is sorted by value into flow
// control, DTR or RTS, and a value such as 5 counts for none.
const ServerCase kServerCases[] = {
    {"PlainBytes", "<QBL1.07R\r", "<QBL1.07R\r", "", TelnetCodec::Answer::None, ""},
    {"DoubledIacIsOneByte", Bytes({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC}), Bytes({'a', 0xFF, 'b', 0xFF, 0xFF}), "",
     TelnetCodec::Answer::None, ""},
    // ser2net's greeting: SGA, ECHO and BINARY proposed both ways, then DO COM-PORT-OPTION.
    {"GreetingIsRefusedButTheOption",
     Bytes({IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0, IAC, DO, COM}), "",
     Bytes({IAC, DONT, 3, IAC, WONT, 3, IAC, DONT, 1, IAC, WONT, 0, IAC, DONT, 0}), TelnetCodec::Answer::Accepted, ""},
    {"OptionRefused", Bytes({IAC, WONT, 5, IAC, DONT, COM}), "", "", TelnetCodec::Answer::Refused, ""},
    {"ServerOfferingTheOptionIsRefused", Bytes({IAC, WILL, COM}), "", Bytes({IAC, DONT, COM}),
     TelnetCodec::Answer::None, ""},
    {"Acknowledgements",
     Bytes({IAC, SB,  COM, 101, 0,   0,   0x25, 0x80, IAC, SE,  IAC, SB,  COM, 102, 8,   IAC, SE,  IAC,
            SB,  COM, 103, 1,   IAC, SE,  IAC,  SB,   COM, 104, 1,   IAC, SE,  IAC, SB,  COM, 105, 1,
            IAC, SE,  IAC, SB,  COM, 105, 9,    IAC,  SE,  IAC, SB,  COM, 105, 12,  IAC, SE}),
     "", "", TelnetCodec::Answer::None, "BaudRate=9600 DataSize=8 Parity=1 StopSize=1 FlowControl=1 Dtr=9 Rts=12"},
    {"RateWithDoubledIac", Bytes({IAC, SB, COM, 101, 0, 0, IAC, IAC, 0, IAC, SE}), "", "", TelnetCodec::Answer::None,
     "BaudRate=65280"},
    {"NotificationsAndSignatureAreNoAcknowledgement",
     Bytes({IAC, SB,  COM, 107, 0x30, IAC, SE, IAC, SB, COM, 106, 0, IAC, SE, IAC, SB,
            COM, 100, 's', 'e', 'r',  IAC, SE, IAC, SB, COM, 105, 5, IAC, SE, 'z'}),
     "z", "", TelnetCodec::Answer::None, ""},
    {"ShortAndForeignSubnegotiationsMeanNothing",
     Bytes({IAC, SB, COM, 101, 0, 0, IAC, SE, IAC, SB, 24, 1, IAC, SE, IAC, SB, COM, IAC, SE, 'k'}), "k", "",
     TelnetCodec::Answer::None, ""},
    {"OverlongSubnegotiationIsDroppedWhole",
     Bytes({IAC, SB, COM, 102, 8}) + std::string(100, 'x') + Bytes({IAC, SE, 'q'}), "q", "", TelnetCodec::Answer::None,
     ""},
    {"CommandInsideASubnegotiationEndsIt", Bytes({IAC, SB, COM, 102, 8, IAC, DO, 1, 'r'}), "r", Bytes({IAC, WONT, 1}),
     TelnetCodec::Answer::None, ""},
    {"OtherCommandsAreSkipped", Bytes({IAC, 241, 'a', IAC, 249, IAC, SE, 'b'}), "ab", "", TelnetCodec::Answer::None,
     ""},
    {"UnendedSubnegotiationSwallowsTheRest", Bytes({'a', IAC, SB, COM, 102, 8, 'b', 'c'}), "a", "",
     TelnetCodec::Answer::None, ""},
};

// GoogleTest finds this by its argument's type, so it has to stay in ServerCase's namespace.
// Failures then show the case's name instead of the struct's raw bytes.
void PrintTo(const ServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerBytes : public ::testing::TestWithParam<ServerCase> {};

// Every way of cutting the bytes in two gives the same result as the whole.
TEST_P(ServerBytes, AreReadTheSameWhereverTheyAreCut)
{
    const ServerCase& c = GetParam();
    // Runs up to and including the full length, so the first and last cuts feed everything in one
    // piece with an empty piece beside it. The others split every command and every doubled IAC at
    // each possible place.
    for (std::size_t cut = 0; cut <= c.received.size(); ++cut) {
        // A new codec for each cut, since it carries half-read commands and the option's answer
        // from one Feed to the next.
        TelnetCodec codec;
        std::string data;
        std::string answers;
        // Both calls add to the same two strings, so their end state is the result of the whole
        // input.
        codec.Feed(std::string_view(c.received).substr(0, cut), data, answers);
        codec.Feed(std::string_view(c.received).substr(cut), data, answers);
        EXPECT_EQ(data, c.data) << "cut at " << cut;
        EXPECT_EQ(answers, c.answers) << "cut at " << cut;
        EXPECT_EQ(codec.ComPortAnswer(), c.answer) << "cut at " << cut;
        EXPECT_EQ(AcknowledgedText(codec.TakeAcknowledgements()), c.acknowledged) << "cut at " << cut;
        // Taking the acknowledgements also clears them, so an old one cannot pass for the reply to
        // a later request.
        EXPECT_EQ(AcknowledgedText(codec.TakeAcknowledgements()), "") << "taken once";
    }
}

// Names each test after its case instead of its position, so a failure tells which input it was.
INSTANTIATE_TEST_SUITE_P(TelnetCodec, ServerBytes, ::testing::ValuesIn(kServerCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quillon::test
