/*
 * Keeps a network port's state between its socket and its reader: received bytes enter through
 * Take, wait in inbox_ and leave through Read, while everything to be sent goes out through
 * OnSend. Start must come first, because the name it stores decides between raw and telnet
 * handling. Over telnet, each setting asked for stays in awaited_ until Take sees its
 * acknowledgement or ReportMissingAcknowledgements gives it up. Start throws its PortError itself;
 * the other failures are returned for the caller to raise.
 */
#include "platform/NetworkPortCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Texts.h"

namespace quillon {

namespace {

// Apart from the rate, the words state the values that RequestLineSettings asks for, so the two
// must change together.
std::string SettingName(ComPortSetting setting)
{
    switch (setting) {
    case ComPortSetting::BaudRate:
        return "the rate";
    case ComPortSetting::DataSize:
        return "8 data bits";
    case ComPortSetting::Parity:
        return "no parity";
    case ComPortSetting::StopSize:
        return "one stop bit";
    case ComPortSetting::FlowControl:
        return "no flow control";
    case ComPortSetting::Dtr:
        return "DTR off";
    case ComPortSetting::Rts:
        return "RTS off";
    }
    return {};
}

}  // namespace

std::string SecondsText(unsigned milliseconds)
{
    char text[32];
    // %g drops trailing zeros: 1500 gives "1.5 s", 5000 gives "5 s".
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

std::uint64_t DeliveryMs(std::size_t count, unsigned baudRate, unsigned deliverMs)
{
    // A rate of 0 counts as 1, which keeps the division below defined.
    const std::uint64_t rate = std::max(baudRate, 1u);
    // Rounded up, in 64 bits so that large counts do not overflow: 100 bytes at 9600 take 104.17
    // ms and count as 105, so with a deliverMs of 500 the result is 605.
    const std::uint64_t lineMs = (std::uint64_t{count} * 10 * 1000 + rate - 1) / rate;
    return lineMs + deliverMs;
}

NetworkPortCore::NetworkPortCore(NetworkPortTimeouts timeouts, NetworkErrorCodes codes)
    : timeouts_(timeouts), codes_(codes)
{
}

void NetworkPortCore::Start(const std::string& name)
{
    std::string error;
    const std::optional<NetworkPortName> parsed = ParseNetworkPortName(name, error);
    // An empty error means the text is no network name at all, so the reason is worded here.
    // Throwing before any member is assigned leaves the previous name and address in place.
    if (!parsed)
        throw PortError(PortOperation::Open, codes_.InvalidName, error.empty() ? name + ": no network port" : error);
    name_ = *parsed;
    address_ = HostAndPort(name_);
    // A fresh codec, so that no option answer from an earlier connection counts for this one.
    codec_ = TelnetCodec();
    Clear();
}

PortError NetworkPortCore::CannotConnect(int code, const std::string& why) const
{
    return PortError(PortOperation::Open, code, std::string(text::kCannotConnect) + address_ + ": " + why);
}

PortError NetworkPortCore::ConnectionRefused() const
{
    return CannotConnect(codes_.Refused, std::string(text::kConnectionRefused));
}

PortError NetworkPortCore::ConnectTimedOut() const
{
    return CannotConnect(codes_.TimedOut, std::string(text::kNoAnswerWithin) + SecondsText(timeouts_.ConnectMs));
}

void NetworkPortCore::OfferComPortControl()
{
    Send(TelnetCodec::OfferComPortControl());
}

std::optional<PortError> NetworkPortCore::ComPortFailure(bool closed) const
{
    // The answer is looked at before `closed`, so a server that refuses and then hangs up is
    // reported as refusing. A connection closed without an answer keeps the kind Other.
    const TelnetCodec::Answer answer = codec_.ComPortAnswer();
    if (answer == TelnetCodec::Answer::Accepted) return std::nullopt;
    if (answer == TelnetCodec::Answer::Refused)
        return PortError(PortOperation::Open, codes_.NotSupported, address_ + std::string(text::kComPortControlRefused),
                         {}, PortFailureKind::NoSerialPortControl);
    if (closed) return PortError(PortOperation::Open, codes_.Reset, address_ + std::string(text::kConnectionClosed));
    return PortError(PortOperation::Open, codes_.TimedOut,
                     address_ + std::string(text::kComPortControlUnanswered) + SecondsText(timeouts_.ConnectMs), {},
                     PortFailureKind::NoSerialPortControl);
}

void NetworkPortCore::RequestLineSettings(unsigned baudRate)
{
    // Unlike RequestRate, this does not check the port's kind; the caller must ask only over
    // telnet, once the option is accepted.
    Request(ComPortSetting::BaudRate, baudRate);
    Request(ComPortSetting::DataSize, 8);
    Request(ComPortSetting::Parity, comport::kParityNone);
    Request(ComPortSetting::StopSize, comport::kOneStopBit);
    Request(ComPortSetting::FlowControl, comport::kNoFlowControl);
    Request(ComPortSetting::Dtr, comport::kDtrOff);
    Request(ComPortSetting::Rts, comport::kRtsOff);
}

bool NetworkPortCore::RequestRate(unsigned baudRate)
{
    if (!Rfc2217()) return false;
    Request(ComPortSetting::BaudRate, baudRate);
    return true;
}

void NetworkPortCore::Request(ComPortSetting setting, std::uint32_t value)
{
    // Recorded before sending, so that an answer handled during the send already finds its value.
    // A newer request for the same setting replaces the older value.
    awaited_[static_cast<std::size_t>(setting)] = value;
    Send(TelnetCodec::RequestSetting(setting, value));
}

void NetworkPortCore::ReportMissingAcknowledgements()
{
    std::string missing;
    for (std::size_t i = 0; i < kComPortSettings; ++i) {
        if (!awaited_[i]) continue;
        // With the rate and parity missing, the list reads "the rate, no parity".
        missing += (missing.empty() ? "" : ", ") + SettingName(static_cast<ComPortSetting>(i));
        awaited_[i].reset();
    }
    if (!missing.empty())
        Note(address_ + " did not acknowledge " + missing + " within " + SecondsText(timeouts_.AcknowledgeMs) +
             "; going on without");
}

bool NetworkPortCore::Take(std::string_view bytes)
{
    const std::size_t before = inbox_.size();
    if (Rfc2217()) {
        std::string answers;
        codec_.Feed(bytes, inbox_, answers);
        if (!answers.empty()) Send(answers);
        CheckAcknowledgements(codec_.TakeAcknowledgements());
    } else {
        inbox_.append(bytes);
    }
    // The newest bytes are dropped and those already waiting stay: with 1048000 waiting and 1000
    // arriving, the inbox is cut to 1048576 and the last 424 are lost. A full inbox therefore
    // makes Take return false.
    if (inbox_.size() > kLongestInbox) inbox_.resize(std::max(before, kLongestInbox));
    return inbox_.size() > before;
}

void NetworkPortCore::CheckAcknowledgements(const TelnetCodec::Acknowledgements& acknowledged)
{
    for (std::size_t i = 0; i < kComPortSettings; ++i) {
        // Skips acknowledgements nobody waits for, including those that come after
        // ReportMissingAcknowledgements gave the setting up.
        if (!acknowledged[i] || !awaited_[i]) continue;
        const auto setting = static_cast<ComPortSetting>(i);
        if (*acknowledged[i] != *awaited_[i] && setting == ComPortSetting::BaudRate)
            Note(address_ + " set the rate to " + std::to_string(*acknowledged[i]) + " bit/s, not the " +
                 std::to_string(*awaited_[i]) + " bit/s asked for");
        else if (*acknowledged[i] != *awaited_[i])
            Note(address_ + " did not apply " + SettingName(setting));
        // Cleared after a mismatch too, so that a setting already told as not applied is not told
        // again as unacknowledged.
        awaited_[i].reset();
    }
}

std::string NetworkPortCore::Wire(std::string_view bytes) const
{
    // Only telnet gives 0xFF a meaning, as the start of a command; a raw connection carries it
    // unchanged.
    if (!Rfc2217()) return std::string(bytes);
    std::string wire;
    TelnetCodec::AppendEscaped(bytes, wire);
    return wire;
}

std::size_t NetworkPortCore::Read(void* buffer, std::size_t count)
{
    // Never waits: an empty inbox gives 0 and leaves the buffer untouched.
    const std::size_t got = std::min(count, inbox_.size());
    if (got > 0) std::memcpy(buffer, inbox_.data(), got);
    inbox_.erase(0, got);
    return got;
}

void NetworkPortCore::Clear()
{
    // The name and address stay, so messages after a closing can still tell which server was
    // meant.
    inbox_.clear();
    awaited_ = {};
}

PortError NetworkPortCore::Lost(PortOperation operation, int code, const std::optional<std::string>& why) const
{
    const std::string hint =
        " - the port has been closed; check that the server still serves the port and can be reached";
    if (!why) return PortError(operation, codes_.Reset, address_ + std::string(text::kConnectionClosed), hint);
    return PortError(operation, code, "the connection to " + address_ + " failed: " + *why, hint);
}

void NetworkPortCore::Send(const std::string& bytes)
{
    // Without a callback the bytes are dropped silently, so OnSend must be set before the first
    // request.
    if (OnSend) OnSend(bytes);
}

void NetworkPortCore::Note(const std::string& text)
{
    if (OnNote) OnNote(text);
}

}  // namespace quillon
