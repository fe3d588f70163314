#include "flash/LineTap.h"

#include <string_view>

namespace quillon {

LineTap::LineTap(std::unique_ptr<SerialPort> line) : line_(std::move(line))
{
    line_->OnRxChar = [this] { RaiseRxChar(); };
    line_->OnLost = [this](const PortError& failure) {
        if (Trace) Trace->Event(opened_, std::string("lost: ") + failure.what());
        ReportLost(failure);
    };
    line_->OnNote = [this](const std::string& note) {
        if (Trace) Trace->Event(opened_, note);
        RaiseNote(note);
    };
}

LineTap::~LineTap()
{
    line_->OnRxChar = nullptr;
    line_->OnLost = nullptr;
    line_->OnNote = nullptr;
}

void LineTap::OpenDevice(const std::string& name, unsigned baudRate)
{
    line_->SetPort(name);
    line_->SetBaudRate(baudRate);
    try {
        line_->Open();
    } catch (const PortError& failure) {
        if (Trace) Trace->Event(name, std::string("open failed: ") + failure.what());
        throw;
    }
    opened_ = name;
    if (Trace) Trace->Event(name, "open at " + std::to_string(baudRate) + " bit/s");
}

void LineTap::CloseDevice()
{
    line_->Close();
    if (Trace) Trace->Event(opened_, "closed");
}

void LineTap::ApplyBaudRate(unsigned baudRate)
{
    line_->SetBaudRate(baudRate);
    if (Trace) Trace->Event(opened_, "rate " + std::to_string(baudRate) + " bit/s");
}

std::size_t LineTap::Write(const void* data, std::size_t count)
{
    std::size_t written = 0;
    try {
        written = line_->Write(data, count);
    } catch (const PortError& failure) {
        if (Trace) Trace->Event(opened_, std::string("write failed: ") + failure.what());
        throw;
    }
    if (Trace) Trace->Sent(opened_, std::string_view(static_cast<const char*>(data), written));
    return written;
}

std::size_t LineTap::InputCount()
{
    return line_->InputCount();
}

std::size_t LineTap::Read(void* buffer, std::size_t count)
{
    const std::size_t got = line_->Read(buffer, count);
    if (Trace && got > 0) Trace->Received(opened_, std::string_view(static_cast<const char*>(buffer), got));
    return got;
}

}  // namespace quillon
