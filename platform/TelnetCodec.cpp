#include "platform/TelnetCodec.h"

namespace quillon {

namespace {

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kComPortOption = 44;
// The server answers a client's command n with n + 100.
constexpr std::uint8_t kServerOffset = 100;
// The longest subnegotiation kept: an acknowledgement is at most six bytes; the server's
// signature text, which this client does not read, may be longer.
constexpr std::size_t kLongestSubnegotiation = 32;

// The option's command for each setting: SET-BAUDRATE 1, SET-DATASIZE 2, SET-PARITY 3,
// SET-STOPSIZE 4, SET-CONTROL 5 (flow control, DTR and RTS).
constexpr std::uint8_t CommandOf(ComPortSetting setting)
{
    switch (setting) {
    case ComPortSetting::BaudRate:
        return 1;
    case ComPortSetting::DataSize:
        return 2;
    case ComPortSetting::Parity:
        return 3;
    case ComPortSetting::StopSize:
        return 4;
    case ComPortSetting::FlowControl:
    case ComPortSetting::Dtr:
    case ComPortSetting::Rts:
        break;
    }
    return 5;
}

std::string Bytes(std::initializer_list<std::uint8_t> bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) text += static_cast<char>(byte);
    return text;
}

}  // namespace

std::string TelnetCodec::OfferComPortControl()
{
    return Bytes({kIac, kWill, kComPortOption});
}

std::string TelnetCodec::RequestSetting(ComPortSetting setting, std::uint32_t value)
{
    std::string payload;
    if (setting == ComPortSetting::BaudRate) {
        for (int shift = 24; shift >= 0; shift -= 8) payload += static_cast<char>((value >> shift) & 0xFF);
    } else {
        payload += static_cast<char>(value & 0xFF);
    }
    std::string request = Bytes({kIac, kSb, kComPortOption, CommandOf(setting)});
    AppendEscaped(payload, request);
    return request + Bytes({kIac, kSe});
}

void TelnetCodec::AppendEscaped(std::string_view data, std::string& out)
{
    for (char c : data) {
        out += c;
        if (static_cast<std::uint8_t>(c) == kIac) out += c;
    }
}

void TelnetCodec::Feed(std::string_view bytes, std::string& data, std::string& answers)
{
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (state_) {
        case State::Data:
            if (byte == kIac)
                state_ = State::Command;
            else
                data += c;
            break;
        case State::Command:
            if (byte == kIac) {
                data += c;  // a doubled 0xFF is one data byte
                state_ = State::Data;
            } else {
                Command(byte);
            }
            break;
        case State::Option:
            Option(byte, answers);
            state_ = State::Data;
            break;
        case State::Subnegotiation:
            if (byte == kIac) {
                state_ = State::SubnegotiationCommand;
            } else if (subnegotiation_.size() < kLongestSubnegotiation) {
                subnegotiation_ += c;
            } else {
                overlong_ = true;
            }
            break;
        case State::SubnegotiationCommand:
            if (byte == kIac) {  // a doubled 0xFF inside the subnegotiation
                if (subnegotiation_.size() < kLongestSubnegotiation)
                    subnegotiation_ += c;
                else
                    overlong_ = true;
                state_ = State::Subnegotiation;
            } else if (byte == kSe) {
                EndSubnegotiation();
                state_ = State::Data;
            } else {
                // A command inside a subnegotiation ends it unread, as a broken one.
                subnegotiation_.clear();
                Command(byte);
            }
            break;
        }
    }
}

void TelnetCodec::Command(std::uint8_t byte)
{
    if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == kSb) {
        subnegotiation_.clear();
        overlong_ = false;
        state_ = State::Subnegotiation;
    } else {
        state_ = State::Data;  // NOP, GA, a stray SE and the rest mean nothing to a serial line
    }
}

void TelnetCodec::Option(std::uint8_t option, std::string& answers)
{
    if (option == kComPortOption && (verb_ == kDo || verb_ == kDont)) {
        // The answer to the client's offer; a later change of mind counts too.
        answer_ = verb_ == kDo ? Answer::Accepted : Answer::Refused;
        return;
    }
    // Every other proposal is refused; a refusal or a withdrawal needs no answer, as this
    // side has nothing on.
    if (verb_ == kDo) answers += Bytes({kIac, kWont, option});
    if (verb_ == kWill) answers += Bytes({kIac, kDont, option});
}

void TelnetCodec::EndSubnegotiation()
{
    const std::string sub = std::move(subnegotiation_);
    subnegotiation_.clear();
    if (overlong_ || sub.size() < 3 || static_cast<std::uint8_t>(sub[0]) != kComPortOption) return;
    const auto command = static_cast<std::uint8_t>(sub[1]);
    std::optional<ComPortSetting> setting;
    std::uint32_t value = static_cast<std::uint8_t>(sub[2]);
    switch (command) {
    case kServerOffset + 1:
        if (sub.size() < 6) return;
        value = 0;
        for (std::size_t i = 2; i < 6; ++i) value = (value << 8) | static_cast<std::uint8_t>(sub[i]);
        setting = ComPortSetting::BaudRate;
        break;
    case kServerOffset + 2:
        setting = ComPortSetting::DataSize;
        break;
    case kServerOffset + 3:
        setting = ComPortSetting::Parity;
        break;
    case kServerOffset + 4:
        setting = ComPortSetting::StopSize;
        break;
    case kServerOffset + 5:
        // SET-CONTROL's values come in groups: outbound flow control 0-3, break 4-6,
        // DTR 7-9, RTS 10-12, inbound flow control 13 and up.
        if (value <= 3)
            setting = ComPortSetting::FlowControl;
        else if (value >= 7 && value <= 9)
            setting = ComPortSetting::Dtr;
        else if (value >= 10 && value <= 12)
            setting = ComPortSetting::Rts;
        break;
    default:
        break;  // the line and modem state, flow suspension, the signature: not needed here
    }
    if (setting) acknowledged_[static_cast<std::size_t>(*setting)] = value;
}

TelnetCodec::Acknowledgements TelnetCodec::TakeAcknowledgements()
{
    Acknowledgements taken = acknowledged_;
    acknowledged_ = {};
    return taken;
}

}  // namespace quillon
