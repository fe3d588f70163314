#pragma once
// The serial port on a POSIX terminal device (termios): opened for exclusive use, raw,
// with 8 data bits, no parity, 1 stop bit, no flow control, DTR and RTS held off where
// the device has them, and in low-latency mode where the driver offers it (Linux). Writes
// are synchronous with a time-out; reads never wait. Receive events reach the logic from
// the event loop only, so never inside a running handler, and a port that fails under the
// tool (the device went away, the line hung up) is closed at once and reported.
//
// Receiving: the loop watches the descriptor; when it is readable the port takes every
// byte that waits into its own inbox and queues one receive event. What arrives while a
// handler runs (a write waiting for the line among them) stays in the driver until the
// handler has returned.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/PortEvents.h"
#include "platform/SerialPort.h"
#include "platform/posix/PosixPortEvents.h"
#include "platform/posix/Reactor.h"

namespace quillon {

class PosixSerialPort : public SerialPort {
public:
    // A write may take constantMs plus perByteMs for each byte before it gives up.
    struct WriteTimeout {
        unsigned constantMs = 1000;
        unsigned perByteMs = 100;
    };
    explicit PosixSerialPort(Reactor& reactor);
    PosixSerialPort(Reactor& reactor, WriteTimeout writeTimeout);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    std::size_t Write(const void* data, std::size_t count) override;
    std::size_t InputCount() override;
    std::size_t Read(void* buffer, std::size_t count) override;

    // The device path opened for a port name: a name with a slash is a path (a relative one
    // from the current folder); a bare name (ttyUSB0) is a device under /dev.
    static std::string DevicePath(const std::string& name);
    // Whether termios has the rate (every standard one: 50 to 4000000 bit/s on Linux).
    static bool IsStandardRate(unsigned baudRate);

    // Whether the driver of the port opened last took the low-latency setting.
    bool LowLatency() const { return lowLatency_; }

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    // The descriptor is readable: every byte that waits goes to the inbox.
    void Readable();
    // The port failed under the tool: closed at once, the logic told between handlers.
    PortError Fail(PortOperation operation, int code);

    Reactor& reactor_;
    WriteTimeout writeTimeout_;
    int fd_ = -1;             // the device, while open
    bool exclusive_ = false;  // TIOCEXCL set on it
    Reactor::WatchId watch_ = 0;
    std::string inbox_;  // received bytes not read yet
    bool lowLatency_ = false;
    PortEvents events_{PostTo(reactor_), [this] { return !inbox_.empty(); }, [this] { RaiseRxChar(); }, NotOpenFailure};
};

}  // namespace quillon
