#include "platform/win32/Win32SerialPort.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <system_error>

#include "platform/PortError.h"
#include "platform/PortRefusal.h"
#include "platform/Texts.h"
#include "platform/win32/Win32Text.h"

namespace quillon {

namespace {

// Received bytes that nobody reads are dropped beyond this, as on an overrun line.
constexpr std::size_t kLongestInbox = 1 << 20;

// What a Windows user can do about a port that cannot be opened: the texts every
// platform's serial port adds. Windows cannot show which program holds a port.
std::string OpenHint(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return RefusalHint(PortRefusal{});
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::string(text::kNoPortOfThisName);
    default:
        return {};
    }
}

PortError SystemFailure(PortOperation operation, DWORD code, const std::string& hint = {})
{
    return PortError(operation, static_cast<int>(code), SystemErrorText(code), hint);
}

// The error of the failed call before; Wine leaves it unset when a device refuses the line
// settings (what is no serial port), where Windows says the function is not one it has.
DWORD LastError()
{
    const DWORD code = GetLastError();
    return code == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : code;
}

HANDLE NewEvent()
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, as overlapped I/O wants
    if (event == nullptr)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
    return event;
}

void Prepare(OVERLAPPED& overlapped, HANDLE event)
{
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    ResetEvent(event);
}

}  // namespace

Win32SerialPort::Win32SerialPort(Win32EventLoop& loop) : Win32SerialPort(loop, WriteTimeout{}) {}

Win32SerialPort::Win32SerialPort(Win32EventLoop& loop, WriteTimeout writeTimeout)
    : loop_(loop), writeTimeout_(writeTimeout), readEvent_(NewEvent()), writeEvent_(NewEvent())
{
}

Win32SerialPort::~Win32SerialPort()
{
    OnRxChar = nullptr;
    OnLost = nullptr;
    Close();
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
}

std::wstring Win32SerialPort::DevicePath(const std::string& name)
{
    const std::wstring wide = WideText(name);
    if (wide.find_first_of(L"\\/:") != std::wstring::npos) return wide;
    return L"\\\\.\\" + wide;
}

void Win32SerialPort::OpenDevice(const std::string& name, unsigned baudRate)
{
    const HANDLE handle = CreateFileW(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        throw SystemFailure(PortOperation::Open, code, OpenHint(code));
    }
    // What is no serial port (a file, a disk) refuses the line settings.
    DCB line{};
    line.DCBlength = sizeof line;
    COMMTIMEOUTS timeouts{};  // all 0: a read waits until it has every byte asked for
    if (!GetCommState(handle, &line)) {
        const DWORD code = LastError();
        CloseHandle(handle);
        throw SystemFailure(PortOperation::Open, code, " - " + name + std::string(text::kIsNoSerialPort));
    }
    line.BaudRate = baudRate;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDtrControl = DTR_CONTROL_DISABLE;
    line.fRtsControl = RTS_CONTROL_DISABLE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fAbortOnError = FALSE;
    if (!SetCommState(handle, &line) || !SetCommTimeouts(handle, &timeouts)) {
        const DWORD code = LastError();
        CloseHandle(handle);
        throw SystemFailure(PortOperation::Open, code);
    }
    // Held off where the port has these lines; a pseudo-terminal under Wine refuses,
    // which is no error.
    EscapeCommFunction(handle, CLRDTR);
    EscapeCommFunction(handle, CLRRTS);

    handle_ = handle;
    inbox_.clear();
    if (!StartReading()) {
        // Failed at once: an opening, not a port lost under the tool.
        const PortError failure = events_.NotOpen(PortOperation::Read);
        events_.Closed();
        throw PortError(PortOperation::Open, failure.ErrorCode(), failure.Explanation());
    }
}

void Win32SerialPort::CloseDevice()
{
    events_.Closed();  // receive events and reports queued so far are stale now
    inbox_.clear();
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (watch_ != 0) loop_.Unwatch(watch_);
    watch_ = 0;
    if (reading_) {
        CancelIoEx(handle_, &read_);
        DWORD ignored = 0;
        GetOverlappedResult(handle_, &read_, &ignored, TRUE);  // the read may not outlive its buffer
        reading_ = false;
    }
    // Received bytes not yet read are thrown away. Bytes that a finished Write handed to the
    // driver are not: they count as sent, and purging the output here would drop the
    // finish command written just before the close. (Nor FlushFileBuffers: under Wine it
    // throws the output away.)
    PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

void Win32SerialPort::ApplyBaudRate(unsigned baudRate)
{
    // A port lost under the tool and not yet told keeps the rate for its next opening.
    if (handle_ == INVALID_HANDLE_VALUE) return;
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(handle_, &line)) throw SystemFailure(PortOperation::Settings, LastError());
    line.BaudRate = baudRate;
    if (!SetCommState(handle_, &line)) throw SystemFailure(PortOperation::Settings, LastError());
}

std::size_t Win32SerialPort::Write(const void* data, std::size_t count)
{
    if (handle_ == INVALID_HANDLE_VALUE) throw events_.NotOpen(PortOperation::Write);
    if (count == 0) return 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
    Prepare(write_, writeEvent_);
    DWORD written = 0;
    if (!WriteFile(handle_, data, size, nullptr, &write_)) {
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING) throw Fail(PortOperation::Write, code);
        // Waits here, in the handler, without handling messages: bytes that arrive
        // meanwhile are told after the handler has returned.
        const unsigned long long timeoutMs =
            writeTimeout_.constantMs + static_cast<unsigned long long>(writeTimeout_.perByteMs) * size;
        if (WaitForSingleObject(writeEvent_, static_cast<DWORD>(std::min<unsigned long long>(
                                                 timeoutMs, INFINITE - 1))) == WAIT_TIMEOUT) {
            // Timed out: what the driver took counts, the rest is abandoned, not sent later.
            CancelIoEx(handle_, &write_);
        }
    }
    if (!GetOverlappedResult(handle_, &write_, &written, TRUE)) {
        const DWORD code = GetLastError();
        if (code != ERROR_OPERATION_ABORTED) throw Fail(PortOperation::Write, code);
    }
    return written;
}

std::size_t Win32SerialPort::InputCount()
{
    if (handle_ == INVALID_HANDLE_VALUE) throw events_.NotOpen(PortOperation::InputCount);
    return inbox_.size();
}

std::size_t Win32SerialPort::Read(void* buffer, std::size_t count)
{
    if (handle_ == INVALID_HANDLE_VALUE) throw events_.NotOpen(PortOperation::Read);
    // Takes only what has been received already: never waits.
    const std::size_t got = std::min(count, inbox_.size());
    std::memcpy(buffer, inbox_.data(), got);
    inbox_.erase(0, got);
    return got;
}

bool Win32SerialPort::StartReading()
{
    const std::size_t before = inbox_.size();
    for (;;) {
        Prepare(read_, readEvent_);
        DWORD got = 0;
        if (!ReadFile(handle_, &readByte_, 1, nullptr, &read_)) {
            const DWORD code = GetLastError();
            if (code != ERROR_IO_PENDING) {
                Fail(PortOperation::Read, code);
                return false;
            }
            reading_ = true;
            watch_ = loop_.Watch(readEvent_, [this] {
                watch_ = 0;
                ReadEnded();
            });
            break;
        }
        // Done at once: a byte was there already. A read without time-outs that ends
        // without one means the line has gone.
        GetOverlappedResult(handle_, &read_, &got, FALSE);
        if (got == 0) {
            Fail(PortOperation::Read, ERROR_HANDLE_EOF);
            return false;
        }
        if (inbox_.size() < kLongestInbox) inbox_ += readByte_;
        if (!TakeWaiting()) return false;
    }
    if (inbox_.size() > before) events_.QueueReceive();
    return true;
}

void Win32SerialPort::ReadEnded()
{
    reading_ = false;
    DWORD got = 0;
    if (!GetOverlappedResult(handle_, &read_, &got, FALSE)) {
        // The device went away: under Wine the line hung up (109), on Windows the adapter
        // was pulled out (its driver's own error).
        Fail(PortOperation::Read, GetLastError());
        return;
    }
    if (got == 0) {
        Fail(PortOperation::Read, ERROR_HANDLE_EOF);
        return;
    }
    if (inbox_.size() < kLongestInbox) inbox_ += readByte_;
    if (!TakeWaiting()) return;
    events_.QueueReceive();
    StartReading();
}

bool Win32SerialPort::TakeWaiting()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) {
        Fail(PortOperation::InputCount, GetLastError());
        return false;
    }
    if (status.cbInQue == 0) return true;
    // They wait in the driver, so the read ends at once; bounded all the same.
    std::string bytes(status.cbInQue, '\0');
    Prepare(read_, readEvent_);
    DWORD got = 0;
    if (!ReadFile(handle_, bytes.data(), status.cbInQue, nullptr, &read_)) {
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING) {
            Fail(PortOperation::Read, code);
            return false;
        }
        if (WaitForSingleObject(readEvent_, 1000) == WAIT_TIMEOUT) CancelIoEx(handle_, &read_);
    }
    if (!GetOverlappedResult(handle_, &read_, &got, TRUE) && GetLastError() != ERROR_OPERATION_ABORTED) {
        Fail(PortOperation::Read, GetLastError());
        return false;
    }
    inbox_.append(bytes, 0, std::min<std::size_t>(got, kLongestInbox - std::min(kLongestInbox, inbox_.size())));
    return true;
}

PortError Win32SerialPort::Fail(PortOperation operation, DWORD code)
{
    const PortError failure = SystemFailure(operation, code, std::string(text::kPortLost));
    CloseDevice();
    // Told from the event loop, between handlers; not if the logic closed the port meanwhile.
    events_.Lose(failure, [this](const PortError& lost) {
        if (Connected()) ReportLost(lost);
    });
    return failure;
}

}  // namespace quillon
