#pragma once
// A scripted serial line for tests. FakePorts holds the ports that exist on the fake
// machine; each is a FakeDevice that records what the tool wrote and answers with bytes
// that arrive at chosen moments of the virtual clock, each arrival one receive event.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "tests/support/VirtualClock.h"

namespace quillon::test {

class FakeSerialPort;

class FakeDevice {
public:
    explicit FakeDevice(VirtualClock& clock) : clock_(clock) {}

    // Called for every write the tool makes to this device, with the bytes written.
    std::function<void(FakeDevice&, const std::string&)> OnWrite;

    // Faults on demand.
    bool RefuseOpen = false;  // opening fails as a port held by another program
    bool FailWrites = false;  // writes raise the port error
    bool FailReads = false;   // reads raise the port error
    bool RefuseRate = false;  // a new rate on the open port raises the settings error

    // Bytes the tool wrote, one entry per Write call.
    std::vector<std::string> Writes;
    std::string Written() const;

    // The device sends bytes; they arrive after the delay as one receive event. Bytes
    // that arrive while no port has the device open are lost, as on a real line.
    void Send(std::string bytes, VirtualClock::Ms delay = 0);
    // The device goes away: an open port is closed under the tool, and later opens fail.
    void Unplug();
    // The open port tells what it has to say that is no failure (as a network port tells a
    // setting its server did not apply), at once.
    void Note(const std::string& note);

    bool IsOpen() const { return attached_ != nullptr; }
    VirtualClock& Clock() const { return clock_; }
    int OpenCount() const { return openCount_; }

private:
    friend class FakeSerialPort;
    VirtualClock& clock_;
    FakeSerialPort* attached_ = nullptr;
    bool unplugged_ = false;
    int openCount_ = 0;
};

class FakePorts {
public:
    explicit FakePorts(VirtualClock& clock) : clock_(clock) {}
    FakeDevice& Add(const std::string& name);
    FakeDevice* Find(const std::string& name);

private:
    VirtualClock& clock_;
    std::map<std::string, std::unique_ptr<FakeDevice>> devices_;
};

class FakeSerialPort : public SerialPort {
public:
    explicit FakeSerialPort(FakePorts& ports) : ports_(ports) {}
    ~FakeSerialPort() override { Close(); }

    std::size_t Write(const void* data, std::size_t count) override;
    std::size_t InputCount() override;
    std::size_t Read(void* buffer, std::size_t count) override;

    FakeDevice* Device() const { return device_; }

protected:
    void OpenDevice(const std::string& name, unsigned baudRate) override;
    void CloseDevice() override;
    void ApplyBaudRate(unsigned) override;

private:
    friend class FakeDevice;
    void Arrive(const std::string& bytes);
    void Lose();
    void Tell(const std::string& note) { RaiseNote(note); }

    FakePorts& ports_;
    FakeDevice* device_ = nullptr;
    std::deque<char> input_;
};

}  // namespace quillon::test
