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

void ConsoleWindow::EventHandled()
{
    if (!form_.Idle()) return;
    if (form_.Green.Visible())
        Finish(kExitDone, text::kOutcomeDone.data());
    else
        Finish(kExitFailed, form_.Red.Visible() ? text::kOutcomeError.data() : nullptr);
}

void ConsoleWindow::ShowException(const std::string& message)
{
    err_ << "quillon-flash: " << message << std::endl;
    Finish(kExitFailed);
}

void ConsoleWindow::ShowMessage(const std::string& message)
{
    out_ << message << std::endl;
}

void ConsoleWindow::Finish(int status, const char* picture)
{
    if (finished_) return;
    finished_ = true;
    picture_ = picture;
    if (finish_) finish_(status);
}

void ConsoleWindow::PrintOutcome()
{
    if (picture_) out_ << picture_ << std::endl;
}

}  // namespace quillon
