#pragma once
// A serial port that passes everything to the real one and writes what crosses the line
// to a wire trace (--trace): every byte written and read, the openings and closings, what
// the port noted. Without a trace it only passes things on.
#include <memory>
#include <string>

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

    // Every byte written and read, the openings and closings; none when null.
    WireTrace* Trace = nullptr;

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned baudRate) override;

private:
    std::unique_ptr<SerialPort> line_;
    std::string opened_;  // the name the port was opened with, for the trace
};

}  // namespace quillon
