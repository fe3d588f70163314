// Port discovery and probing: list the machine's serial ports, then send the probe
// command to one port per tick until the device's boot software has answered.
#include <cstdint>
#include <string>
#include <vector>

#include "app/TForm1.h"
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
        if (Events.PassStarted) Events.PassStarted({});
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
    if (Events.PassStarted) Events.PassStarted(State.PortNames);
    StatusBar1.SetText(std::string(text::kComPortDetected));
    State.PendingStep = StepConnect;
    ArmSequencer();
}

void TForm1::Button3Click()
{
    State.PassProbes = 0;
    State.PassPortFailures = 0;
    State.ProbeArmed = true;
    if (pacing_ == Pacing::Fast) Timer2->SetInterval(0);  // the first port at once
    Timer2->SetEnabled(true);                             // a running probe timer keeps its interval going
}

void TForm1::Timer2Timer()
{
    UpgradeState& s = State;
    if (!s.ProbeArmed) {
        // Nothing to probe: a tick at once would come again at once.
        if (Timer2->Interval() == 0) Timer2->SetInterval(probing::kAnsweredIntervalMs);
        return;
    }
    s.ProbeArmed = false;

    if (s.DeviceReady) {
        s.AnsweredPort = ComPort1->Port();
        if (Events.DeviceFound) Events.DeviceFound(s.AnsweredPort, s.IdentityLine, s.BootVersion);
        StatusBar1.SetText(ComPort1->Port() + std::string(text::kActive));
        Timer2->SetEnabled(false);
        s.PendingStep = StepPrepare;
        Timer2->SetInterval(probing::kAnsweredIntervalMs);
        ArmSequencer();
        return;
    }

    if (s.TransferActive) {
        // The device answered a page with its identity, as after a reset, and has not
        // answered since. The transfer stays on its port (naming another would close it)
        // and has lost its device: it ends here, naming the page, rather than waiting
        // for a reply that will not come.
        StopTransfer(RunEnding::PageUnanswered, PageStatus(text::kNoAnswerToPage));
        return;
    }

    if (s.PortIndex < s.PortCount && s.PortIndex < s.PortNames.size()) {
        const std::string name = s.PortNames[s.PortIndex];
        // Whatever happens on this port, the next tick goes on with the next one: a port
        // that cannot be opened or written is shown once in this pass, and the ports
        // after it are still probed, each in a slot of the same length.
        ++s.PortIndex;
        s.ProbeArmed = true;
        Timer2->SetInterval(probing::kProbeWindowMs);
        try {
            if (Events.PortTried) Events.PortTried(name);
            // Naming another port closes the one probed before, with whatever it received.
            ComPort1->SetPort(name);
            StatusBar1.SetText(std::string(text::kTrying) + name);
            ComPort1->Open();
            TxLedOff.Hide();
            TxLed.Show();
            WriteToDevice(protocol::kProbeCommand.data(), protocol::kProbeCommand.size());
        } catch (const PortError& failure) {
            ++s.PassPortFailures;
            KeepFailure(failure);
            State.FaultText = failure.what();
            if (Events.PortRefused) Events.PortRefused(*State.Failure);
            // On the fast road a port that cannot be probed leaves nothing to wait for.
            if (pacing_ == Pacing::Fast) Timer2->SetInterval(0);
            platform_.ShowException(failure.what());
            return;
        }
        ++s.PassProbes;
        return;
    }

    // Every listed port has had its chance: none answered, or none could be probed at all.
    s.ProbeArmed = false;
    EndRun(s.PassProbes == 0 && s.PassPortFailures > 0 ? RunEnding::PortUnavailable : RunEnding::NoAnswer);
    StatusBar1.SetText(std::string(text::kNoResponse));
    Timer2->SetEnabled(false);
    s.PortIndex = 0;
    s.TransferActive = false;
    ComPort1->Close();
}

}  // namespace quillon
