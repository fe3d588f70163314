#pragma once
// The serial port on the Win32 API: \\.\COMn opened for exclusive, overlapped use, with 8
// data bits, no parity, 1 stop bit, no flow control and DTR and RTS held off. Writes are
// synchronous with a time-out; reads never wait. Receive events reach the logic from the
// event loop only, so never inside a running handler, and a port that fails under the
// tool (the adapter pulled out, the line hung up) is closed at once and reported.
//
// Receiving: one overlapped read of one byte is kept pending, with all the port's read
// time-outs 0, so that it completes when a byte arrives; its event, watched by the loop,
// becomes a message; the port then takes that byte and what ClearCommError says waits
// behind it, and starts the next read. This works on Windows and under Wine alike, where
// WaitCommEvent on a pseudo-terminal does not.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PortEvents.h"
#include "platform/SerialPort.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Win32PortEvents.h"

namespace quillon {

class Win32SerialPort : public SerialPort {
public:
    // A write may take constantMs plus perByteMs for each byte before it gives up.
    struct WriteTimeout {
        unsigned constantMs = 1000;
        unsigned perByteMs = 100;
    };
    explicit Win32SerialPort(Win32EventLoop& loop);
    Win32SerialPort(Win32EventLoop& loop, WriteTimeout writeTimeout);
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    std::size_t Write(const void* data, std::size_t count) override;
    std::size_t InputCount() override;
    std::size_t Read(void* buffer, std::size_t count) override;

    // The device path CreateFile opens for a port name: a bare name (COM3, com12, CNCA0)
    // is a device, \\.\COM3 (which COM10 and above need); a name with a backslash, slash
    // or colon is taken as it is.
    static std::wstring DevicePath(const std::string& name);

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    // Keeps a one-byte read pending; takes what arrives meanwhile. False when the port failed.
    bool StartReading();
    // The pending read has ended: its byte, then what waits behind it.
    void ReadEnded();
    // Takes every byte that waits in the driver. False when the port failed.
    bool TakeWaiting();
    // The port failed under the tool: closed at once, the logic told between handlers.
    PortError Fail(PortOperation operation, DWORD code);

    Win32EventLoop& loop_;
    WriteTimeout writeTimeout_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;  // the port, while open
    HANDLE readEvent_;
    HANDLE writeEvent_;
    OVERLAPPED read_{};  // the pending read's, and the reads that take what waits
    OVERLAPPED write_{};
    char readByte_ = 0;
    bool reading_ = false;  // the one-byte read is pending
    Win32EventLoop::WatchId watch_ = 0;
    std::string inbox_;  // received bytes not read yet
    PortEvents events_{PostTo(loop_), [this] { return !inbox_.empty(); }, [this] { RaiseRxChar(); }, NotOpenFailure};
};

}  // namespace quillon
