/*
 * Turns changes of the form's elements into console lines and the end of its run into one exit
 * status. The constructor hooks each element's Changed, which prints texts as they are set, and
 * the form's EventHandled, which waits for an idle form and reads the outcome off it. That path
 * and ShowException meet in Finish, where the first outcome stands. The hooks capture this, so the
 * object must outlive the last event the form handles.
 */
#include "tools/flash/ConsoleWindow.h"

namespace quillon {

ConsoleWindow::ConsoleWindow(TForm1& form, std::ostream& out, std::ostream& err, std::function<void(int)> finish)
    : form_(form), out_(out), err_(err), finish_(std::move(finish))
{
    for (Element* element : form_.Elements())
        element->Changed = [this](const Element& changed, Property property) { Changed(changed, property); };
    form_.EventHandled = [this] { EventHandled(); };
}

void ConsoleWindow::Changed(const Element& element, Property property)
{
    if (&element == &form_.StatusBar1 && property == Property::Text) {
        out_ << form_.StatusBar1.Text() << std::endl;
    } else if (&element == &form_.Label15 && form_.Label15.Visible() && !form_.Label15.Text().empty()) {
        out_ << text::kBootSoftwareCaption << form_.Label15.Text() << std::endl;
    }
}

int ConsoleWindow::StatusOfEndedRun(const TForm1& form)
{
    const std::string& status = form.StatusBar1.Text();
    // The order decides: a visible Green wins over whatever the status text says. Red with
    // State.ChecksumError counts as a file error, while Red with an unlisted text falls through to
    // kExitFailed.
    if (form.Green.Visible()) return kExitDone;
    if (status == text::kNoComportFound) return kExitNoPort;
    if (status == text::kNoResponse) return kExitNoDevice;
    if (status == text::kErrorInFilename || status == text::kNoFileOfThisName ||
        status.starts_with(text::kInvalidHexFile) || (form.Red.Visible() && form.State.ChecksumError))
        return kExitFileError;
    return kExitFailed;
}

int ConsoleWindow::StatusOfPortError(const std::string& message)
{
    // A port that cannot be opened, or a port list that cannot be read, leaves the tool
    // without a port; any other failure comes from a port in use.
    if (message.starts_with(text::kPortOpenFailed) || message.starts_with(text::kPortListFailed)) return kExitNoPort;
    return kExitPortFailed;
}

void ConsoleWindow::EventHandled()
{
    // A handler that leaves the form busy has not ended the run; the question is put again after
    // the next handler.
    if (!form_.Idle()) return;
    const int status = StatusOfEndedRun(form_);
    if (status == kExitDone)
        Finish(kExitDone, text::kOutcomeDone.data());
    else
        Finish(status, form_.Red.Visible() ? text::kOutcomeError.data() : nullptr);
}

void ConsoleWindow::ShowException(const std::string& message)
{
    err_ << "quillon-flash: " << message << std::endl;
    // No picture is passed, so PrintOutcome adds no line for a run that ended here.
    Finish(StatusOfPortError(message));
}

void ConsoleWindow::ShowMessage(const std::string& message)
{
    out_ << message << std::endl;
}

void ConsoleWindow::Finish(int status, const char* picture)
{
    if (finished_) return;
    // Set before the callback runs, so that a call of Finish from inside it returns at once.
    finished_ = true;
    picture_ = picture;
    if (finish_) finish_(status);
}

void ConsoleWindow::PrintOutcome()
{
    if (picture_) out_ << picture_ << std::endl;
}

}  // namespace quillon
