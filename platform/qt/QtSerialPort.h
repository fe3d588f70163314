#pragma once
// The serial port on QSerialPort. Opens the port for exclusive use with 8 data bits, no
// parity, 1 stop bit, no flow control and DTR and RTS held off where the port allows it.
// Writes are synchronous with a time-out; reads never wait. Receive events reach the
// logic from the event loop only, so never inside a running handler, and a port that
// fails under the tool (the device went away) is closed at once and reported. Where the
// driver offers it (Linux serial drivers), the port is opened in low-latency mode.
#include <QSerialPort>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PortEvents.h"
#include "platform/SerialPort.h"
#include "platform/qt/QtPortEvents.h"

namespace quillon {

class QtSerialPort : public SerialPort {
public:
    // A write may take constantMs plus perByteMs for each byte before it gives up.
    struct WriteTimeout {
        unsigned constantMs = 1000;
        unsigned perByteMs = 100;
    };
    QtSerialPort();
    explicit QtSerialPort(WriteTimeout writeTimeout);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    std::size_t Write(const void* data, std::size_t count) override;
    std::size_t InputCount() override;
    std::size_t Read(void* buffer, std::size_t count) override;

    // The device path Qt opens for a port name: a name with a slash is a path from the
    // current folder; a bare name is a device under /dev.
    static QString DevicePath(const std::string& name);

    // Whether the driver of the port opened last took the low-latency setting.
    bool LowLatency() const { return lowLatency_; }

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    void OnError(QSerialPort::SerialPortError error);

    // The failure QSerialPort reports now, as an errno-like number, the system's text and
    // what the user may do about it. savedErrno is errno read right after the failing
    // call; it is used only when it is the error that Qt reported.
    struct SystemError {
        int code;
        std::string explanation;
        std::string hint;
    };
    SystemError CurrentError(int savedErrno) const;

    WriteTimeout writeTimeout_;
    bool closing_ = false;
    bool lowLatency_ = false;
    // The port's events; it names serial_ but uses it only once the port exists.
    PortEvents events_{PostTo(serial_), [this] { return serial_.isOpen() && serial_.bytesAvailable() > 0; },
                       [this] { RaiseRxChar(); }, NotOpenFailure};
    QSerialPort serial_;  // last: destroyed first, while the members its signals use still exist
};

}  // namespace quillon
