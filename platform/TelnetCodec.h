#pragma once
// The client's side of telnet for a serial port served over the network with the
// serial-port control option (COM-PORT-OPTION, option 44): the option offered, the line
// settings asked for, the server's acknowledgements read back, the byte 0xFF (IAC)
// doubled and undoubled, and every other option the server proposes refused. Plain code
// over bytes, so that it can be fed anything: what arrives is outside input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The settings a client can ask the server to apply to its serial port.
enum class ComPortSetting : std::uint8_t { BaudRate, DataSize, Parity, StopSize, FlowControl, Dtr, Rts };
inline constexpr std::size_t kComPortSettings = 7;

// Values of the settings as the option codes them.
namespace comport {
inline constexpr std::uint32_t kParityNone = 1;
inline constexpr std::uint32_t kOneStopBit = 1;
inline constexpr std::uint32_t kNoFlowControl = 1;  // SET-CONTROL 1
inline constexpr std::uint32_t kDtrOff = 9;         // SET-CONTROL 9
inline constexpr std::uint32_t kRtsOff = 12;        // SET-CONTROL 12
}  // namespace comport

class TelnetCodec {
public:
    enum class Answer { None, Accepted, Refused };  // the server's answer to the offer of the option
    using Acknowledgements = std::array<std::optional<std::uint32_t>, kComPortSettings>;

    // IAC WILL COM-PORT-OPTION: the client offers to control the server's port.
    static std::string OfferComPortControl();
    // The subnegotiation that asks for one setting (its value's 0xFF bytes doubled).
    static std::string RequestSetting(ComPortSetting setting, std::uint32_t value);
    // The serial line's bytes as they go over telnet: every 0xFF doubled.
    static void AppendEscaped(std::string_view data, std::string& out);

    // Reads received bytes, which may be cut anywhere: the serial line's bytes go to
    // `data`, the refusals owed to the server to `answers`.
    void Feed(std::string_view bytes, std::string& data, std::string& answers);

    Answer ComPortAnswer() const { return answer_; }
    // The value each setting was last acknowledged with, since the last call.
    Acknowledgements TakeAcknowledgements();

private:
    enum class State : std::uint8_t { Data, Command, Option, Subnegotiation, SubnegotiationCommand };
    void Command(std::uint8_t byte);
    void Option(std::uint8_t option, std::string& answers);
    void EndSubnegotiation();

    State state_ = State::Data;
    std::uint8_t verb_ = 0;  // WILL, WONT, DO or DONT, waiting for its option
    // The subnegotiation being read; a longer one than any this client understands is
    // dropped whole rather than kept.
    std::string subnegotiation_;
    bool overlong_ = false;
    Answer answer_ = Answer::None;
    Acknowledgements acknowledged_{};
};

}  // namespace quillon
