// The upgrade sequencer: a 500 ms one-shot whose tick performs the step named by
// PendingStep, and the user actions that start an upgrade.
#include "app/RateArguments.h"
#include "app/TForm1.h"
#include "image/HexLoader.h"
#include "image/PageAssembler.h"
#include "link/Protocol.h"
#include "platform/Texts.h"

namespace quillon {

void TForm1::Button4Click()
{
    // The command line does not change during a run: every start applies the same
    // rate, and the last matching argument wins.
    for (const std::string& argument : params_)
        if (auto rate = RateOfArgument(argument)) ComPort1->SetBaudRate(*rate);
    if (ChosenRate) ComPort1->SetBaudRate(*ChosenRate);
    // Characters of a reply left unfinished by an earlier run would spoil the first
    // reply of this one.
    StartReplyAfresh(State);
    State.AnsweredPort.clear();
    State.BootVersion.clear();
    State.IdentityLine.clear();
    State.FaultText.clear();
    State.Ending = RunEnding::None;
    endToTell_ = false;  // an end that no dispatched handler has told belongs to the run before
    State.Failure.reset();
    State.NotProgrammedPages = 0;
    State.EchoingPorts.clear();
    State.RestartedAtPage = 0;
    State.RestartedAfterAnswer = false;
    checkedImage_.reset();
    State.PendingStep = StepDetect;
    ArmSequencer();
    Label15.Hide();
    ProgressBar1.SetPosition(0);
}

void TForm1::GreenClick()
{
    State.PendingStep = StepDetect;
    Button4Click();
}

void TForm1::RedClick()
{
    Red.Hide();
    Button4.Show();
    Button4Click();
}

void TForm1::Button7Click()
{
    WriteToDevice(protocol::kPrepareCommand.data(), protocol::kPrepareCommand.size());
}

void TForm1::Button6Click()
{
    WriteToDevice(protocol::kFinishCommand.data(), protocol::kFinishCommand.size());
    ComPort1->Close();
}

void TForm1::Timer1Timer()
{
    Timer1->SetEnabled(false);
    // Each step writes PendingStep before it clicks a command button, so that a code
    // set by the clicked handler is the one that stays.
    switch (State.PendingStep) {
    case StepDetect:
        State.PendingStep = StepNone;
        Green.Hide();
        Button4.Show();
        Button2Click();  // detects the serial ports
        break;
    case StepConnect:
        State.PendingStep = StepNone;
        Button3Click();  // arms the probe tick
        break;
    case StepPrepare:
        // The run's image, read once and checked whole: a file that the load would refuse
        // costs the device nothing. The run ends here, as the load step would end it,
        // before the prepare command is sent; otherwise the load step sends this very image.
        checkedImage_ = LoadImage();
        if (EndRunOnFileError(*checkedImage_)) {
            checkedImage_.reset();
            if (State.FileNameError) RunFinishActions();
            break;
        }
        State.PendingStep = StepLoad;
        Button7Click();  // the prepare command
        ArmSequencer();
        break;
    case StepLoad:
        State.PendingStep = StepNone;
        Button1Click();  // loads the HEX file: the transfer starts
        if (State.FileNameError) {
            RunFinishActions();
            break;
        }
        Button4.SetFontColour(kYellow);
        Yellow.Show();
        Button4.Hide();
        break;
    case StepFinish:
        RunFinishActions();
        break;
    default:
        break;
    }
}

void TForm1::RunFinishActions()
{
    UpgradeState& s = State;
    const bool fileError = s.FileNameError || s.FileMissing || s.FileInvalid;
    s.PendingStep = StepNone;
    if (!fileError) Button6Click();  // the finish command, then the port closed
    Yellow.Hide();
    Button4.Hide();
    if (s.FileInvalid) {
        // A damaged image ends as a damaged record met during the transfer would, but
        // before anything of it was sent: the ERROR picture, and the reason in short with
        // the whole of it behind.
        Red.Show();
        EndRun(RunEnding::InvalidFile);
        StatusBar1.SetText(s.InvalidFileBrief, s.InvalidFileText);
        s.FileInvalid = false;
    } else if (fileError) {
        Button4.Show();
        EndRun(s.FileNameError ? RunEnding::BadFileName : RunEnding::NoSuchFile);
        StatusBar1.SetText(s.FileNameError ? std::string(text::kErrorInFilename)
                                           : std::string(text::kNoFileOfThisName));
        s.FileNameError = false;
        s.FileMissing = false;
        s.FileInvalid = false;
    } else if (s.NotProgrammedPages > 0) {
        // The device took the image to its end, but said it did not program some pages:
        // the device does not hold the image, and the upgrade has failed.
        Red.Show();
        EndRun(RunEnding::NotProgrammed);
        StatusBar1.SetText(PageStatus(text::kPagesNotProgrammed));
    } else {
        Green.Show();
        EndRun(RunEnding::Done);
        StatusBar1.SetText(std::string(text::kProgramComplete));
    }
    Label5.SetText("");
    s.DeviceReady = false;
    s.PortIndex = 0;
    s.TransferActive = false;
    ComPort1->Close();
    ArmSequencer();
    Label7.SetText("");
    StartPageSequence(s);
}

}  // namespace quillon
