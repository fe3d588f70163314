#include "tools/flash/ConsoleWindow.h"

namespace quillon {

namespace {

// Status texts after which the run cannot go on by itself.
bool IsFailureStatus(const std::string& text)
{
    return text == "No Response from COMPORT" || text == "Error in Filename" || text == "No file of this name" ||
           text.rfind("Invalid HEX file", 0) == 0;
}

}  // namespace

ConsoleWindow::ConsoleWindow(TForm1& form, std::ostream& out, std::ostream& err, std::function<void(int)> finish)
    : form_(form), out_(out), err_(err), finish_(std::move(finish))
{
    for (Element* element : form_.Elements())
        element->Changed = [this](const Element& changed, Property property) { Changed(changed, property); };
}

void ConsoleWindow::Changed(const Element& element, Property property)
{
    if (&element == &form_.StatusBar1 && property == Property::Text) {
        out_ << form_.StatusBar1.Text() << std::endl;
        if (IsFailureStatus(form_.StatusBar1.Text())) Finish(kExitFailed);
    } else if (&element == &form_.Label15 && form_.Label15.Visible() && !form_.Label15.Text().empty()) {
        out_ << "Boot SW:" << form_.Label15.Text() << std::endl;
    } else if (&element == &form_.Green && form_.Green.Visible()) {
        Finish(kExitDone, "DONE");
    } else if (&element == &form_.Red && form_.Red.Visible()) {
        Finish(kExitFailed, "ERROR");
    }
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
