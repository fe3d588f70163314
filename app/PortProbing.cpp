// Port discovery and probing: list the machine's serial ports, then send the probe
// command to one port per tick until the device's boot software has answered.
#include <cstdint>
#include <string>
#include <vector>

#include "app/Main.h"
#include "link/Probing.h"
#include "link/Protocol.h"
#include "platform/Texts.h"

namespace quillon {

void TForm1::Button2Click()
{
    // A port list that cannot be read raises here, before anything has changed.
    const std::vector<std::string> listed = platform_.EnumComPorts();
    State.PortCount = static_cast<std::uint32_t>(listed.size());
    if (listed.empty()) {
        if (Search.PortsListed) Search.PortsListed({});
        EndRun(RunEnding::NoPort);
        StatusBar1.SetText(std::string(text::kNoComportFound));
        Red.Show();
        Button4.Hide();
        return;
    }
    std::vector<std::string> rows;
    rows.reserve(listed.size());
    for (const std::string& name : listed) rows.push_back(probing::PlainPortName(name));
    ListBox1.SetItems(std::move(rows));
    State.PortNames = ListBox1.Items();
    if (Search.PortsListed) Search.PortsListed(State.PortNames);
    StatusBar1.SetText(std::string(text::kComPortDetected));
    State.PendingStep = StepConnect;
    Timer1->SetEnabled(true);
}

void TForm1::Button3Click()
{
    State.ProbeArmed = true;
    Timer2->SetEnabled(true);  // a running probe timer keeps its interval going
}

void TForm1::Timer2Timer()
{
    UpgradeState& s = State;
    if (!s.ProbeArmed) return;
    // Cleared first: a port that fails to open or write leaves the pass stalled rather
    // than retried every tick.
    s.ProbeArmed = false;

    if (s.DeviceReady) {
        s.AnsweredPort = ComPort1->Port();
        if (Search.Answered) Search.Answered(s.AnsweredPort, s.BootVersion);
        StatusBar1.SetText(ComPort1->Port() + std::string(text::kActive));
        Timer2->SetEnabled(false);
        s.PendingStep = StepPrepare;
        Timer2->SetInterval(probing::kAnsweredIntervalMs);
        Timer1->SetEnabled(true);
        return;
    }

    if (s.PortIndex < s.PortCount && s.PortIndex < s.PortNames.size()) {
        const std::string name = s.PortNames[s.PortIndex];
        // Naming another port closes the one probed before, with whatever it received.
        ComPort1->SetPort(name);
        if (Search.Probing) Search.Probing(name);
        StatusBar1.SetText(std::string(text::kTrying) + name);
        ComPort1->Open();
        TxLedOff.Hide();
        TxLed.Show();
        ComPort1->Write(protocol::kProbeCommand.data(), protocol::kProbeCommand.size());
        ++s.PortIndex;
        s.ProbeArmed = true;
        Timer2->SetInterval(probing::kProbeWindowMs);
        return;
    }

    // Every listed port has had its chance.
    s.ProbeArmed = false;
    EndRun(RunEnding::NoAnswer);
    StatusBar1.SetText(std::string(text::kNoResponse));
    Timer2->SetEnabled(false);
    s.PortIndex = 0;
    s.TransferActive = false;
    ComPort1->Close();
}

}  // namespace quillon
