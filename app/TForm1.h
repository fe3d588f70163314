#pragma once
// The logic's window: one object that owns the upgrade state, the window's elements and
// the platform objects it drives, and whose member functions are the event handlers,
// each in the file of its part of the logic (app/), those of its own in TForm1.cpp:
//   Sequencer         Button4Click, GreenClick, RedClick, Button6Click, Button7Click, Timer1Timer
//   BrowseHex         BrowseHexClick
//   PortProbing       Button2Click, Button3Click, Timer2Timer
//   ReplyReceiver     ComPort1RxChar
//   HexFileLoading    Button1Click
//   TransferPacing    Timer4Timer, PageTimerTimer
// They call on the device link (link/) and the page model (image/). Every handler runs to
// completion before the next event is handled.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/RunEvents.h"
#include "app/UpgradeState.h"
#include "platform/Elements.h"
#include "platform/Platform.h"
#include "platform/PortError.h"
#include "platform/Texts.h"

namespace quillon {

struct HexFileLoad;

class TForm1 {
public:
    // params: the command-line arguments after the program name.
    explicit TForm1(Platform& platform, std::vector<std::string> params = {});
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

    // Runs a handler as the platform runs an event: an exception that escapes it ends
    // the handler and is shown in the error box; the program goes on.
    void Dispatch(void (TForm1::*handler)());
    // Called after every dispatched handler (and its run's end, if it ended one), for
    // front ends that follow the run.
    std::function<void()> EventHandled;
    // What happens in the run, for front ends that tell it in their own words.
    RunEvents Events;

    // Nothing is armed that could move the run on by itself: no step pending for the
    // sequencer, no probe waiting for its tick, no transfer under way. A run that has
    // started and is idle has ended; the pictures and the status line tell how.
    bool Idle() const;

    // Stops the run where it is, as closing the window would: nothing armed goes on and
    // the port is closed, without the finish command. For a front end that ends a run
    // early: a query that wants only the device's answer to the probe, an interruption.
    void Halt();

    // How the run stands, as the end of the run tells it (Events.Ended).
    RunOutcome Outcome() const;

    // An image a front end has loaded already (the command line checks its file before
    // any port is touched): each run checks and sends it instead of reading the file
    // named in the file-name field.
    std::shared_ptr<const HexFileLoad> GivenImage;

    // User actions.
    void Button4Click();    // UPGRADE
    void GreenClick();      // the DONE/NEW picture
    void RedClick();        // the ERROR picture
    void BrowseHexClick();  // Browse: the file dialog

    // Hidden command buttons, clicked in code by the sequencer.
    void Button1Click();  // load the HEX file
    void Button2Click();  // detect the serial ports
    void Button3Click();  // arm the probe tick
    void Button6Click();  // finish command, then close the port
    void Button7Click();  // prepare command

    // Timers and the receive event.
    void Timer1Timer();     // sequencer, 500 ms one-shot
    void Timer2Timer();     // probe tick
    void Timer4Timer();     // pacing tick, 10 ms
    void PageTimerTimer();  // the page time-out, one-shot from a page's first send
    void ComPort1RxChar();

    // Every element, for observers (window, console, tests).
    std::vector<Element*> Elements();

    UpgradeState State;

    // Visible elements.
    ButtonElement Button4{"Button4", true, std::string(text::kUpgradeCaption)};  // UPGRADE
    Picture Yellow{"Yellow", false};                                             // RUNNING, over UPGRADE
    Picture Green{"Green", false};                                               // DONE/NEW, clicks UPGRADE
    Picture Red{"Red", false};                                                   // ERROR, clicks UPGRADE
    TextElement Label15{"Label15", false};                                       // boot software version
    ProgressElement ProgressBar1{"ProgressBar1", true};                          // the image sent, 0 to 1000
    TextElement Edit1{"Edit1", true, std::string(text::kDefaultHexFileName)};    // the HEX file's name
    TextElement StatusBar1{"StatusBar1", true};                                  // the status line
    Picture TxLedOff{"TxLedOff", true};                                          // the transmit lamp, dark
    Picture TxLed{"TxLed", false};                                               // the transmit lamp, lit
    // Elements the user never sees: diagnostics and the list of detected ports.
    ListElement ListBox1{"ListBox1", false};                                // the ports detected
    TextElement Label3{"Label3", false};                                    // "Error detected"
    TextElement Label5{"Label5", false};                                    // the identity line received
    TextElement Label7{"Label7", false};                                    // the device's state
    TextElement Label10{"Label10", true, std::string(text::kResendLabel)};  // why a page went again

    // How the run is paced. The window's road: the sequencer's 500 ms steps, the probe
    // tick's slots from its 1 s start and the 10 ms pacing tick, as the window has always
    // gone. The fast road, for a face that paces the run itself: the same handlers, each
    // step as soon as what it waits for has happened (the port list read, a probe's
    // answer, a page's answer), the probe window and the device's prepare time (from the
    // prepare command to the first page, which the device may need to erase its flash)
    // the only waits.
    enum class Pacing { Window, Fast };
    // Chosen before a run starts; prepareWaitMs counts on the fast road only.
    void SetPacing(Pacing pacing, unsigned prepareWaitMs = kWindowPrepareWaitMs);
    Pacing RunPacing() const { return pacing_; }
    static constexpr unsigned kWindowPrepareWaitMs = 500;  // the sequencer's step
    // A line rate a face has chosen beyond the rates the arguments name (the command line
    // takes any standard rate): applied at each start, after the arguments.
    std::optional<unsigned> ChosenRate;

    // The longest the transfer waits for the device to take a page, counted from the
    // page's first send, resends included; read at each first send. 0: no limit.
    // Front ends may set it before a run starts.
    unsigned PageTimeoutMs = 10000;

    std::unique_ptr<Timer> Timer1;         // the sequencer: 500 ms, one step a tick
    std::unique_ptr<Timer> Timer2;         // the probe tick: a port every 2 s
    std::unique_ptr<Timer> Timer4;         // the pacing tick: 10 ms, a page when the device is ready
    std::unique_ptr<Timer> PageTimer;      // the page time-out
    std::unique_ptr<SerialPort> ComPort1;  // the serial port
    OpenDialog OpenDialogHex{std::string(text::kHexFileFilter), {}};  // Browse's dialog

private:
    void RunFinishActions();  // the actions of StepFinish
    // The sequencer armed for the step in PendingStep: on the window's road its 500 ms tick
    // (kept going if it runs); on the fast road at once, or the prepare time before the load.
    void ArmSequencer();
    // The pacing tick's work, Timer4Timer's on either road.
    void PacingTick();
    // Something for the pacing tick to do: a tick to skip, or a page the device is ready for.
    bool PacingDue() const;
    // On the fast road, the pacing tick runs at once while it has something to do.
    void PaceNow();
    // An exception ended a handler, or the port failed under the tool: a port's failure
    // (or, without one, any other) is how the run ended. While RUNNING is shown, the
    // transfer ends with it. message: what the error box says.
    void RecordFailure(const PortError* failure, const std::string& message);
    // The port's failure, as values for the front ends.
    void KeepFailure(const PortError& failure);
    // The run has ended so: the value for the front ends, told once the handler returns.
    void EndRun(RunEnding ending);
    // After a handler: the end of the run it ended, told.
    void TellEnd();
    // Ends a transfer before the device has taken the image: the port closed without the
    // finish command, the ERROR picture, the status text unless empty.
    void StopTransfer(RunEnding ending, const std::string& status);
    // A status text with the page sent last, the image's pages and the pages NOT
    // programmed put in their places: "No answer to page 7 of 20".
    std::string PageStatus(std::string_view text) const;
    // The page has gone to the device for the first time: its time-out starts.
    void StartPageWait();
    // Writes to the port what the device is to receive; a line that echoes sends it
    // straight back, and the receiver leaves that echo aside.
    void WriteToDevice(const char* data, std::size_t count);
    // The receiver has left an echo of what was written aside: the port's line echoes.
    void NoteEcho();
    // For a file that the load refuses: sets the file error's flag and schedules the
    // finish step (at once for a bad name). False, and nothing changed, for a loaded file.
    bool EndRunOnFileError(const HexFileLoad& load);
    // The run's one load of its image: the given image, or the file named in the
    // file-name field, read now.
    std::shared_ptr<const HexFileLoad> LoadImage() const;

    Platform& platform_;
    std::vector<std::string> params_;
    Pacing pacing_ = Pacing::Window;
    unsigned prepareWaitMs_ = kWindowPrepareWaitMs;
    bool endToTell_ = false;  // a handler has ended the run: Events.Ended is due
    // The image checked before the prepare command, which the load step sends: the file
    // is read once a run, and what was checked is what is sent.
    std::shared_ptr<const HexFileLoad> checkedImage_;
};

}  // namespace quillon
