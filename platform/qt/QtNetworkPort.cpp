#include "platform/qt/QtNetworkPort.h"

#include <sys/socket.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/PortError.h"
#include "platform/Texts.h"

namespace quillon {

namespace {

int Milliseconds(const QDeadlineTimer& deadline)
{
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

}  // namespace

QtNetworkPort::QtNetworkPort() : QtNetworkPort(Timeouts{}) {}

QtNetworkPort::QtNetworkPort(Timeouts timeouts)
    : core_(timeouts, NetworkErrorCodes{EINVAL, ECONNREFUSED, ETIMEDOUT, ECONNRESET, EPROTONOSUPPORT})
{
    core_.OnSend = [this](const std::string& bytes) { Send(bytes); };
    // Told from the event loop, between handlers, and only about the opening it concerns.
    core_.OnNote = [this](const std::string& text) { events_.Later([this, text] { RaiseNote(text); }); };
    acknowledgeTimer_.setSingleShot(true);
    QObject::connect(&acknowledgeTimer_, &QTimer::timeout, &socket_, [this] { core_.ReportMissingAcknowledgements(); });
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
    core_.Start(name);
    deliveredBy_.reset();
    Connect();
    if (core_.Rfc2217()) {
        OfferComPortControl();
        core_.RequestLineSettings(baudRate);
        AwaitAcknowledgements();
    }
    open_ = true;
}

void QtNetworkPort::Connect()
{
    socket_.connectToHost(QString::fromStdString(core_.Name().Host), core_.Name().Port);
    if (socket_.waitForConnected(static_cast<int>(core_.Timeouts().ConnectMs))) {
        // Small writes (a command, a frame's "X") go out at once, not after the last one's acknowledgement.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return;
    }
    const QAbstractSocket::SocketError error = socket_.error();
    const std::string why = socket_.errorString().toStdString();
    socket_.abort();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        throw core_.ConnectionRefused();
    case QAbstractSocket::HostNotFoundError:
        throw core_.CannotConnect(EHOSTUNREACH, std::string(text::kHostNotFound));
    case QAbstractSocket::SocketTimeoutError:
        throw core_.ConnectTimedOut();
    default:
        throw core_.CannotConnect(EIO, why);
    }
}

void QtNetworkPort::OfferComPortControl()
{
    core_.OfferComPortControl();
    const QDeadlineTimer deadline(core_.Timeouts().ConnectMs, Qt::PreciseTimer);
    while (!core_.ComPortAnswered() && socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
        socket_.waitForReadyRead(Milliseconds(deadline));
    const std::optional<PortError> failure = core_.ComPortFailure(socket_.state() != QAbstractSocket::ConnectedState);
    if (!failure) return;
    Discard();
    throw *failure;
}

void QtNetworkPort::AwaitAcknowledgements()
{
    // Their acknowledgements are checked when they come, and a missing one is told after a while.
    acknowledgeTimer_.start(static_cast<int>(core_.Timeouts().AcknowledgeMs));
}

void QtNetworkPort::ApplyBaudRate(unsigned baudRate)
{
    if (core_.RequestRate(baudRate)) AwaitAcknowledgements();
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
    const std::string wire = core_.Wire(std::string_view(static_cast<const char*>(data), count));
    const std::uint64_t closings = events_.Closings();
    if (socket_.write(wire.data(), static_cast<qint64>(wire.size())) != static_cast<qint64>(wire.size()))
        throw PortError(PortOperation::Write, EIO, socket_.errorString().toStdString());

    const qint64 timeoutMs =
        qint64{core_.Timeouts().WriteConstantMs} + qint64{core_.Timeouts().WritePerByteMs} * qint64(count);
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // waitForBytesWritten never runs the event loop; what it reads on the way is decoded,
    // and its receive event queued for after the running handler.
    while (events_.Closings() == closings && socket_.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket_.waitForBytesWritten(Milliseconds(deadline)) && socket_.state() != QAbstractSocket::ConnectedState)
            ConnectionLost();
    }
    // The connection dropped while the write waited: the port is closed and will be reported.
    if (events_.Closings() != closings) throw Lost(PortOperation::Write);
    deliveredBy_ = QDeadlineTimer(static_cast<qint64>(DeliveryMs(count, BaudRate(), core_.Timeouts().DeliverMs)),
                                  Qt::PreciseTimer);
    // Timed out (the server takes no more): a stream cannot take bytes back, so the rest
    // goes when the server takes it; the write counts as short.
    const auto left = static_cast<std::size_t>(socket_.bytesToWrite());
    return count - std::min(count, left);
}

std::size_t QtNetworkPort::InputCount()
{
    if (!open_) throw events_.NotOpen(PortOperation::InputCount);
    return core_.InputCount();
}

std::size_t QtNetworkPort::Read(void* buffer, std::size_t count)
{
    if (!open_) throw events_.NotOpen(PortOperation::Read);
    return core_.Read(buffer, count);
}

void QtNetworkPort::Receive()
{
    const QByteArray bytes = socket_.readAll();
    const bool grew = core_.Take(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (open_ && grew) events_.QueueReceive();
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
    const bool closed = socket_.error() == QAbstractSocket::RemoteHostClosedError ||
                        socket_.error() == QAbstractSocket::UnknownSocketError;
    return core_.Lost(operation, ECONNRESET,
                      closed ? std::nullopt : std::optional<std::string>(socket_.errorString().toStdString()));
}

void QtNetworkPort::CloseDevice()
{
    events_.Closed();  // receive events, notes and reports queued so far are stale now
    core_.Clear();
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
