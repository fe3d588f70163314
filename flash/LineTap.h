#pragma once
// A serial port that passes everything to the real one and tells the console what
// crossed the line: each page text written, each reply line read. The logic keeps these
// out of sight; the console needs them for its progress, its time-out and --verbose.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

    // A page's 520 characters, as written between the frame's "X" and "Y".
    std::function<void(std::string_view)> PageWritten;
    // A reply line as read, without its carriage return (line feeds dropped).
    std::function<void(const std::string&)> ReplyRead;

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    std::unique_ptr<SerialPort> line_;
    std::string reply_;  // characters of a reply line whose carriage return has not come yet
};

}  // namespace quillon
