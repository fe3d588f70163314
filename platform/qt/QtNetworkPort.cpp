#include "platform/qt/QtNetworkPort.h"

#include <sys/socket.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/PortError.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

// Received bytes that nobody reads are dropped beyond this, as on an overrun line.
constexpr std::size_t kLongestInbox = 1 << 20;

std::string SecondsText(unsigned milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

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

int Milliseconds(const QDeadlineTimer& deadline)
{
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

}  // namespace

QtNetworkPort::QtNetworkPort() : QtNetworkPort(Timeouts{}) {}

QtNetworkPort::QtNetworkPort(Timeouts timeouts) : timeouts_(timeouts)
{
    acknowledgeTimer_.setSingleShot(true);
    QObject::connect(&acknowledgeTimer_, &QTimer::timeout, &socket_, [this] { ReportMissingAcknowledgements(); });
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { Receive(); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { ConnectionLost(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_, [this](QAbstractSocket::SocketError error) {
        // A wait that timed out is no failure of the connection.
        if (error != QAbstractSocket::SocketTimeoutError) ConnectionLost();
    });
}

QtNetworkPort::~QtNetworkPort()
{
    OnRxChar = nullptr;
    OnLost = nullptr;
    OnNote = nullptr;
    Close();
}

void QtNetworkPort::OpenDevice(const std::string& name, unsigned baudRate)
{
    std::string error;
    const std::optional<NetworkPortName> parsed = ParseNetworkPortName(name, error);
    if (!parsed) throw PortError(PortOperation::Open, EINVAL, error.empty() ? name + ": no network port" : error);
    name_ = *parsed;
    address_ = HostAndPort(name_);
    codec_ = TelnetCodec();
    inbox_.clear();
    awaited_ = {};
    deliveredBy_.reset();
    Connect();
    if (name_.Kind == NetworkPortKind::Rfc2217) {
        OfferComPortControl();
        Request(ComPortSetting::BaudRate, baudRate);
        Request(ComPortSetting::DataSize, 8);
        Request(ComPortSetting::Parity, comport::kParityNone);
        Request(ComPortSetting::StopSize, comport::kOneStopBit);
        Request(ComPortSetting::FlowControl, comport::kNoFlowControl);
        Request(ComPortSetting::Dtr, comport::kDtrOff);
        Request(ComPortSetting::Rts, comport::kRtsOff);
    }
    open_ = true;
}

void QtNetworkPort::Connect()
{
    socket_.connectToHost(QString::fromStdString(name_.Host), name_.Port);
    if (socket_.waitForConnected(static_cast<int>(timeouts_.ConnectMs))) {
        // Small writes (a command, a frame's "X") go out at once, not after the last one's acknowledgement.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return;
    }
    int code = EIO;
    std::string why = socket_.errorString().toStdString();
    switch (socket_.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        code = ECONNREFUSED;
        why = text::kConnectionRefused;
        break;
    case QAbstractSocket::HostNotFoundError:
        code = EHOSTUNREACH;
        why = text::kHostNotFound;
        break;
    case QAbstractSocket::SocketTimeoutError:
        code = ETIMEDOUT;
        why = std::string(text::kNoAnswerWithin) + SecondsText(timeouts_.ConnectMs);
        break;
    default:
        break;
    }
    socket_.abort();
    throw PortError(PortOperation::Open, code, std::string(text::kCannotConnect) + address_ + ": " + why);
}

void QtNetworkPort::OfferComPortControl()
{
    Send(TelnetCodec::OfferComPortControl());
    // The server's answer comes before anything else is sent: without the option the
    // line settings would be taken for line bytes.
    const QDeadlineTimer deadline(timeouts_.ConnectMs, Qt::PreciseTimer);
    while (codec_.ComPortAnswer() == TelnetCodec::Answer::None && socket_.state() == QAbstractSocket::ConnectedState &&
           !deadline.hasExpired()) {
        socket_.waitForReadyRead(Milliseconds(deadline));
    }
    const TelnetCodec::Answer answer = codec_.ComPortAnswer();
    if (answer == TelnetCodec::Answer::Accepted) return;
    const bool closed = socket_.state() != QAbstractSocket::ConnectedState;
    Discard();
    if (answer == TelnetCodec::Answer::Refused)
        throw PortError(PortOperation::Open, EPROTONOSUPPORT, address_ + std::string(text::kComPortControlRefused));
    if (closed) throw PortError(PortOperation::Open, ECONNRESET, address_ + std::string(text::kConnectionClosed));
    throw PortError(PortOperation::Open, ETIMEDOUT,
                    address_ + std::string(text::kComPortControlUnanswered) + SecondsText(timeouts_.ConnectMs));
}

void QtNetworkPort::Request(ComPortSetting setting, std::uint32_t value)
{
    awaited_[static_cast<std::size_t>(setting)] = value;
    Send(TelnetCodec::RequestSetting(setting, value));
    // The settings are not waited for: they go ahead of the line's bytes on the same
    // stream, and the server applies them in that order. Their acknowledgements are
    // checked when they come, and a missing one is told after a while.
    acknowledgeTimer_.start(static_cast<int>(timeouts_.AcknowledgeMs));
}

void QtNetworkPort::ApplyBaudRate(unsigned baudRate)
{
    // Over a raw connection the rate is the server's.
    if (name_.Kind == NetworkPortKind::Rfc2217) Request(ComPortSetting::BaudRate, baudRate);
}

void QtNetworkPort::Send(const std::string& bytes)
{
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket_.flush();
}

std::size_t QtNetworkPort::Write(const void* data, std::size_t count)
{
    if (!open_) throw events_.NotOpen(PortOperation::Write);
    if (count == 0) return 0;
    const std::string_view bytes(static_cast<const char*>(data), count);
    std::string wire;
    if (name_.Kind == NetworkPortKind::Rfc2217)
        TelnetCodec::AppendEscaped(bytes, wire);
    else
        wire = bytes;
    const std::uint64_t closings = events_.Closings();
    if (socket_.write(wire.data(), static_cast<qint64>(wire.size())) != static_cast<qint64>(wire.size()))
        throw PortError(PortOperation::Write, EIO, socket_.errorString().toStdString());

    const qint64 timeoutMs = qint64{timeouts_.WriteConstantMs} + qint64{timeouts_.WritePerByteMs} * qint64(count);
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // waitForBytesWritten never runs the event loop; what it reads on the way is decoded,
    // and its receive event queued for after the running handler.
    while (events_.Closings() == closings && socket_.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket_.waitForBytesWritten(Milliseconds(deadline)) && socket_.state() != QAbstractSocket::ConnectedState)
            ConnectionLost();
    }
    // The connection dropped while the write waited: the port is closed and will be reported.
    if (events_.Closings() != closings) throw Lost(PortOperation::Write);
    // Ten bits a byte on the server's line, then the server's own time.
    const qint64 lineMs = (qint64(count) * 10 * 1000 + BaudRate() - 1) / std::max(BaudRate(), 1u);
    deliveredBy_ = QDeadlineTimer(lineMs + timeouts_.DeliverMs, Qt::PreciseTimer);
    // Timed out (the server takes no more): a stream cannot take bytes back, so the rest
    // goes when the server takes it; the write counts as short.
    const auto left = static_cast<std::size_t>(socket_.bytesToWrite());
    return count - std::min(count, left);
}

std::size_t QtNetworkPort::InputCount()
{
    if (!open_) throw events_.NotOpen(PortOperation::InputCount);
    return inbox_.size();
}

std::size_t QtNetworkPort::Read(void* buffer, std::size_t count)
{
    if (!open_) throw events_.NotOpen(PortOperation::Read);
    const std::size_t got = std::min(count, inbox_.size());
    std::memcpy(buffer, inbox_.data(), got);
    inbox_.erase(0, got);
    return got;
}

void QtNetworkPort::Receive()
{
    const QByteArray bytes = socket_.readAll();
    const std::size_t before = inbox_.size();
    if (name_.Kind == NetworkPortKind::Rfc2217) {
        std::string answers;
        codec_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), inbox_, answers);
        if (!answers.empty()) Send(answers);
        CheckAcknowledgements(codec_.TakeAcknowledgements());
    } else {
        inbox_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    if (inbox_.size() > kLongestInbox) inbox_.resize(std::max(before, kLongestInbox));
    if (open_ && inbox_.size() > before) events_.QueueReceive();
}

void QtNetworkPort::CheckAcknowledgements(const TelnetCodec::Acknowledgements& acknowledged)
{
    for (std::size_t i = 0; i < kComPortSettings; ++i) {
        if (!acknowledged[i] || !awaited_[i]) continue;
        const auto setting = static_cast<ComPortSetting>(i);
        if (*acknowledged[i] != *awaited_[i] && setting == ComPortSetting::BaudRate)
            Note(address_ + " set the rate to " + std::to_string(*acknowledged[i]) + " bit/s, not the " +
                 std::to_string(*awaited_[i]) + " bit/s asked for");
        else if (*acknowledged[i] != *awaited_[i])
            Note(address_ + " did not apply " + SettingName(setting));
        awaited_[i].reset();
    }
}

void QtNetworkPort::ReportMissingAcknowledgements()
{
    std::string missing;
    for (std::size_t i = 0; i < kComPortSettings; ++i) {
        if (!awaited_[i]) continue;
        missing += (missing.empty() ? "" : ", ") + SettingName(static_cast<ComPortSetting>(i));
        awaited_[i].reset();
    }
    if (!missing.empty())
        Note(address_ + " did not acknowledge " + missing + " within " + SecondsText(timeouts_.AcknowledgeMs) +
             "; going on without");
}

void QtNetworkPort::Note(const std::string& text)
{
    // Told from the event loop, between handlers, and only about the opening it concerns.
    events_.Later([this, text] { RaiseNote(text); });
}

void QtNetworkPort::ConnectionLost()
{
    if (!open_ || closing_) return;
    const PortError failure = Lost(PortOperation::Read);
    deliveredBy_.reset();  // nothing more reaches the server
    CloseDevice();
    // Told from the event loop, between handlers; not if the logic closed the port meanwhile.
    events_.Lose(failure, [this](const PortError& lost) {
        if (Connected()) ReportLost(lost);
    });
}

PortError QtNetworkPort::Lost(PortOperation operation) const
{
    const std::string why = socket_.error() == QAbstractSocket::RemoteHostClosedError ||
                                    socket_.error() == QAbstractSocket::UnknownSocketError
                                ? address_ + std::string(text::kConnectionClosed)
                                : "the connection to " + address_ + " failed: " + socket_.errorString().toStdString();
    return PortError(operation, ECONNRESET, why,
                     " - the port has been closed; check that the server still serves the port and can be reached");
}

void QtNetworkPort::CloseDevice()
{
    events_.Closed();  // receive events, notes and reports queued so far are stale now
    inbox_.clear();
    awaited_ = {};
    acknowledgeTimer_.stop();
    if (!open_) return;
    open_ = false;
    closing_ = true;
    LetTheServerDeliver();
    Discard();
    closing_ = false;
}

void QtNetworkPort::LetTheServerDeliver()
{
    if (!deliveredBy_) return;
    const QDeadlineTimer deadline = *deliveredBy_;
    deliveredBy_.reset();
    // What the server sends meanwhile is read and thrown away with the rest.
    while (!deadline.hasExpired() && socket_.isOpen() && socket_.state() == QAbstractSocket::ConnectedState)
        socket_.waitForReadyRead(Milliseconds(deadline));
}

void QtNetworkPort::Discard()
{
    const bool wasClosing = closing_;
    closing_ = true;
    socket_.readAll();
    const qintptr descriptor = socket_.socketDescriptor();
    if (descriptor >= 0) {
        // Bounded: a server that never stops sending is cut off with a reset after all.
        char sink[4096];
        for (int i = 0; i < 16 && recv(static_cast<int>(descriptor), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
        }
    }
    socket_.abort();
    closing_ = wasClosing;
}

}  // namespace quillon
