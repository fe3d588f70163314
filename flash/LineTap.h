#pragma once
// A serial port that passes everything to the real one and tells the console what
// crossed the line: each page text written, each reply line read, and what the port
// noted. The logic keeps these out of sight; the console needs them for its progress,
// its time-out and --verbose. With a wire trace, every byte goes to it as well.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "flash/WireTrace.h"
#include "platform/SerialPort.h"

namespace quillon {

class LineTap : public SerialPort {
public:
    explicit LineTap(std::unique_ptr<SerialPort> line);
    ~LineTap() override;
    LineTap(const LineTap&) = delete;
    LineTap& operator=(const LineTap&) = delete;

    std::size_t Write(const void* data, std::size_t count) override;
    std::size_t InputCount() override;
    std::size_t Read(void* buffer, std::size_t count) override;

    // A page's 520 characters written whole, between the frame's "X" and "Y".
    std::function<void()> PageWritten;
    // A reply line as read, without its carriage return (line feeds dropped).
    std::function<void(const std::string&)> ReplyRead;
    // What the port noted that is no failure (a setting a server did not acknowledge).
    std::function<void(const std::string&)> Noted;
    // The port of this name could not be opened, for this reason (told before the logic
    // meets the failure).
    std::function<void(const std::string& name, const PortError& failure)> OpenFailed;
    // Every byte written and read, the openings and closings; none when null.
    WireTrace* Trace = nullptr;

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    std::unique_ptr<SerialPort> line_;
    std::string opened_;  // the name the port was opened with, for the trace
    std::string reply_;   // characters of a reply line whose carriage return has not come yet
};

}  // namespace quillon
