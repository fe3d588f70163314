#include "platform/qt/QtSerialPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/PortError.h"
#include "platform/PortRefusal.h"
#include "platform/Texts.h"
#include "platform/posix/ProcFacts.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace quillon {

namespace {

// An errno-like number for each kind of QSerialPort failure, for when the system's own
// number is not known (Qt keeps only the kind and a text):
//   DeviceNotFoundError ENOENT, PermissionError EACCES (also a port locked by another
//   program), OpenError EBUSY (already open), NotOpenError EBADF, UnsupportedOperationError
//   ENOTTY (not a terminal), TimeoutError ETIMEDOUT, ReadError, WriteError, ResourceError
//   and every other kind EIO.
int CodeForKind(QSerialPort::SerialPortError kind)
{
    switch (kind) {
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::OpenError:
        return EBUSY;
    case QSerialPort::NotOpenError:
        return EBADF;
    case QSerialPort::UnsupportedOperationError:
        return ENOTTY;
    case QSerialPort::TimeoutError:
        return ETIMEDOUT;
    default:
        return EIO;
    }
}

// A port lost under the tool is told as the system tells a device that went away: Qt's
// own text then is often a stale errno's (a hung-up line reads as end of file).
PortError Lost(PortOperation operation)
{
    return PortError(operation, EIO, std::strerror(EIO), std::string(text::kPortLost));
}

// Asks the driver to hand received bytes over at once. A USB adapter otherwise holds a
// short reply for its latency timer (16 ms on common chips), a third of a page's time at
// 115200 bit/s. Drivers without the setting (a pseudo-terminal) refuse, which is no error.
bool AskForLowLatency(int fd)
{
#ifdef __linux__
    serial_struct settings{};
    if (fd < 0 || ioctl(fd, TIOCGSERIAL, &settings) != 0) return false;
    if (settings.flags & ASYNC_LOW_LATENCY) return true;
    settings.flags |= ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &settings) == 0;
#else
    (void)fd;
    return false;
#endif
}

}  // namespace

QtSerialPort::QtSerialPort() : QtSerialPort(WriteTimeout{}) {}

QtSerialPort::QtSerialPort(WriteTimeout writeTimeout) : writeTimeout_(writeTimeout)
{
    QObject::connect(&serial_, &QSerialPort::readyRead, &serial_, [this] { events_.QueueReceive(); });
    QObject::connect(&serial_, &QSerialPort::errorOccurred, &serial_,
                     [this](QSerialPort::SerialPortError error) { OnError(error); });
}

QtSerialPort::~QtSerialPort()
{
    OnRxChar = nullptr;
    OnLost = nullptr;
    Close();
}

QString QtSerialPort::DevicePath(const std::string& name)
{
    // Qt reads a name without a leading "/" as a name under /dev. A name with a slash is a
    // path, and a relative one is meant from the current folder; a bare name (ttyUSB0)
    // stays a name under /dev.
    const QString path = QString::fromStdString(name);
    if (!path.contains('/') || QDir::isAbsolutePath(path)) return path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

void QtSerialPort::OpenDevice(const std::string& name, unsigned baudRate)
{
    serial_.setPortName(DevicePath(name));
    serial_.setBaudRate(static_cast<qint32>(baudRate));
    serial_.setDataBits(QSerialPort::Data8);
    serial_.setParity(QSerialPort::NoParity);
    serial_.setStopBits(QSerialPort::OneStop);
    serial_.setFlowControl(QSerialPort::NoFlowControl);
    serial_.clearError();
    errno = 0;
    if (!serial_.open(QIODevice::ReadWrite)) {
        SystemError error = CurrentError(errno);
        // Refused although it exists: held by another program, or not this user's to use.
        if (serial_.error() == QSerialPort::PermissionError) {
            const std::string path = DevicePath(name).toStdString();
            error.hint = RefusalHint(RefusalOf(path.find('/') == std::string::npos ? "/dev/" + path : path));
        }
        throw PortError(PortOperation::Open, error.code, error.explanation, error.hint);
    }
    // Held off where the port has these lines; a pseudo-terminal refuses, which is no error.
    serial_.setDataTerminalReady(false);
    serial_.setRequestToSend(false);
    serial_.clearError();
    lowLatency_ = AskForLowLatency(static_cast<int>(serial_.handle()));
}

void QtSerialPort::CloseDevice()
{
    events_.Closed();  // receive events and reports queued so far are stale now
    if (!serial_.isOpen()) return;
    closing_ = true;
    // Received bytes not yet read are thrown away. Bytes that a finished Write handed to
    // the driver are not: they count as sent, and flushing the output queue here would
    // drop the finish command written just before the close.
    serial_.clear(QSerialPort::Input);
    serial_.close();
    closing_ = false;
}

void QtSerialPort::ApplyBaudRate(unsigned baudRate)
{
    errno = 0;
    if (!serial_.setBaudRate(static_cast<qint32>(baudRate))) {
        const SystemError error = CurrentError(errno);
        throw PortError(PortOperation::Settings, error.code, error.explanation, error.hint);
    }
}

std::size_t QtSerialPort::Write(const void* data, std::size_t count)
{
    if (!serial_.isOpen()) throw events_.NotOpen(PortOperation::Write);
    if (count == 0) return 0;
    const std::uint64_t closings = events_.Closings();
    serial_.clearError();
    errno = 0;
    if (serial_.write(static_cast<const char*>(data), static_cast<qint64>(count)) != static_cast<qint64>(count)) {
        const SystemError error = CurrentError(errno);
        throw PortError(PortOperation::Write, error.code, error.explanation, error.hint);
    }

    const qint64 timeoutMs = qint64{writeTimeout_.constantMs} + qint64{writeTimeout_.perByteMs} * qint64(count);
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // waitForBytesWritten returns after each chunk the driver takes; it may also read and
    // report received bytes, whose receive event is queued for after the running handler.
    while (events_.Closings() == closings && serial_.bytesToWrite() > 0 && !deadline.hasExpired()) {
        errno = 0;
        const int waitMs = static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX));
        if (serial_.waitForBytesWritten(waitMs) || events_.Closings() != closings) continue;
        const QSerialPort::SerialPortError kind = serial_.error();
        if (kind != QSerialPort::NoError && kind != QSerialPort::TimeoutError) {
            const SystemError error = CurrentError(errno);
            throw PortError(PortOperation::Write, error.code, error.explanation, error.hint);
        }
    }
    // The device went away while the write waited: the port is closed and will be reported.
    if (events_.Closings() != closings) throw Lost(PortOperation::Write);

    const qint64 left = serial_.bytesToWrite();
    if (left > 0) serial_.clear(QSerialPort::Output);  // timed out: the rest is abandoned, not sent later
    return count - static_cast<std::size_t>(left);
}

std::size_t QtSerialPort::InputCount()
{
    if (!serial_.isOpen()) throw events_.NotOpen(PortOperation::InputCount);
    return static_cast<std::size_t>(serial_.bytesAvailable());
}

std::size_t QtSerialPort::Read(void* buffer, std::size_t count)
{
    if (!serial_.isOpen()) throw events_.NotOpen(PortOperation::Read);
    if (count == 0) return 0;
    errno = 0;
    // Takes only what QSerialPort has already received: never waits.
    const qint64 got = serial_.read(static_cast<char*>(buffer), static_cast<qint64>(count));
    if (got < 0) {
        const SystemError error = CurrentError(errno);
        throw PortError(PortOperation::Read, error.code, error.explanation, error.hint);
    }
    return static_cast<std::size_t>(got);
}

void QtSerialPort::OnError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
    if (closing_ || !serial_.isOpen()) return;
    // Closed at once: QSerialPort would otherwise keep reporting the error and spin a core.
    CloseDevice();
    // Told from the event loop, between handlers; not if the logic closed the port meanwhile.
    const PortError failure = Lost(PortOperation::Read);
    events_.Lose(failure, [this](const PortError& lost) {
        if (Connected()) ReportLost(lost);
    });
}

QtSerialPort::SystemError QtSerialPort::CurrentError(int savedErrno) const
{
    const QSerialPort::SerialPortError kind = serial_.error();
    SystemError error{CodeForKind(kind), serial_.errorString().toStdString(), {}};
    // Qt's text for a system failure is the system's own; then errno is that failure's number.
    if (savedErrno != 0 && error.explanation == std::strerror(savedErrno)) error.code = savedErrno;
    return error;
}

}  // namespace quillon
