/*
 * Joins a scripted device to the port that has it open. While open, device_ and attached_ point at
 * each other; OpenDevice sets both and CloseDevice clears both. Bytes from the device wait on the
 * virtual clock, then go through Arrive into input_ and raise the receive event, while written
 * bytes reach the device's record and hook at once.
 */
#include "tests/support/FakeSerialPort.h"

#include <cerrno>
#include <cstring>

#include "platform/PortError.h"

namespace quillon::test {

std::string FakeDevice::Written() const
{
    std::string all;
    for (const auto& write : Writes) all += write;
    return all;
}

void FakeDevice::Send(std::string bytes, VirtualClock::Ms delay)
{
    // Whether a port is attached is decided when the event fires, not when Send is called, so a
    // port opened during the delay still gets the bytes.
    clock_.ScheduleIn(delay, [this, bytes = std::move(bytes)] {
        if (attached_) attached_->Arrive(bytes);
    });
}

void FakeDevice::Unplug()
{
    // Set before the port hears of the loss, so that an attempt to reopen from its handler already
    // fails.
    unplugged_ = true;
    if (attached_) attached_->Lose();
}

void FakeDevice::Note(const std::string& note)
{
    if (attached_) attached_->Tell(note);
}

FakeDevice& FakePorts::Add(const std::string& name)
{
    auto& slot = devices_[name];
    // Adding a known name returns the same device with its settings and record kept.
    if (!slot) slot = std::make_unique<FakeDevice>(clock_);
    return *slot;
}

FakeDevice* FakePorts::Find(const std::string& name)
{
    auto found = devices_.find(name);
    return found == devices_.end() ? nullptr : found->second.get();
}

void FakeSerialPort::OpenDevice(const std::string& name, unsigned)
{
    FakeDevice* device = ports_.Find(name);
    if (!device || device->unplugged_) throw PortError(PortOperation::Open, ENOENT, std::strerror(ENOENT));
    if (device->RefuseOpen || device->attached_) throw PortError(PortOperation::Open, EBUSY, std::strerror(EBUSY));
    device_ = device;
    device_->attached_ = this;
    ++device_->openCount_;
}

void FakeSerialPort::CloseDevice()
{
    if (device_) device_->attached_ = nullptr;
    device_ = nullptr;
    input_.clear();
}

void FakeSerialPort::ApplyBaudRate(unsigned)
{
    if (device_ && device_->RefuseRate) throw PortError(PortOperation::Settings, EINVAL, std::strerror(EINVAL));
}

void FakeSerialPort::Lose()
{
    // Closing first discards unread input and detaches the device before the loss is reported.
    CloseDevice();
    ReportLost(PortError(PortOperation::Read, EIO, std::strerror(EIO)));
}

std::size_t FakeSerialPort::Write(const void* data, std::size_t count)
{
    if (!Connected() || !device_) throw PortError(PortOperation::Write, EBADF, std::strerror(EBADF));
    if (device_->FailWrites) throw PortError(PortOperation::Write, EIO, std::strerror(EIO));
    std::string bytes(static_cast<const char*>(data), count);
    FakeDevice* device = device_;
    device->Writes.push_back(bytes);
    // Runs inside the tool's write, with the bytes already in Writes.
    if (device->OnWrite) device->OnWrite(*device, bytes);
    return count;
}

std::size_t FakeSerialPort::InputCount()
{
    if (!Connected()) throw PortError(PortOperation::InputCount, EBADF, std::strerror(EBADF));
    return input_.size();
}

std::size_t FakeSerialPort::Read(void* buffer, std::size_t count)
{
    if (!Connected()) throw PortError(PortOperation::Read, EBADF, std::strerror(EBADF));
    if (device_ && device_->FailReads) throw PortError(PortOperation::Read, EIO, std::strerror(EIO));
    // Takes what is there without waiting: with 5 bytes queued and a count of 3, it returns 3 and
    // leaves 2; an empty queue gives 0.
    std::size_t n = 0;
    auto* out = static_cast<char*>(buffer);
    while (n < count && !input_.empty()) {
        out[n++] = input_.front();
        input_.pop_front();
    }
    return n;
}

void FakeSerialPort::Arrive(const std::string& bytes)
{
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    RaiseRxChar();
}

}  // namespace quillon::test
