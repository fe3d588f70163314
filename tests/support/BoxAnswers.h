#pragma once
// An error box left open a while and then answered as a person or a tool would, for the
// windows' end-to-end tests on each system: the run goes on while it is open, and however
// and whenever it is answered, the upgrade ends in DONE/NEW.
#include <ostream>

namespace quillon::test {

enum class BoxAnswer {
    KeySentToTheBox,  // Return sent to the box's window, as automation and assistive tools send it
    KeyPressed,       // Return pressed on the keyboard, which goes where the focus is
    OkClicked,        // a click on OK
};

struct BoxAnswerCase {
    const char* name;
    BoxAnswer answer;
    int openSeconds;  // how long the box stays open before it is answered
};

inline void PrintTo(const BoxAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

inline const BoxAnswerCase kBoxAnswerCases[] = {
    {"key sent after 1 s", BoxAnswer::KeySentToTheBox, 1}, {"key sent after 3 s", BoxAnswer::KeySentToTheBox, 3},
    {"key sent after 7 s", BoxAnswer::KeySentToTheBox, 7}, {"key pressed after 1 s", BoxAnswer::KeyPressed, 1},
    {"key pressed after 3 s", BoxAnswer::KeyPressed, 3},   {"key pressed after 7 s", BoxAnswer::KeyPressed, 7},
    {"OK clicked after 1 s", BoxAnswer::OkClicked, 1},     {"OK clicked after 3 s", BoxAnswer::OkClicked, 3},
    {"OK clicked after 7 s", BoxAnswer::OkClicked, 7},
};

// Left open this long, the box has seen the search go on to the device's port, and the
// device answer and take the prepare command.
inline constexpr int kBoxOpenThroughThePrepareSeconds = 7;

}  // namespace quillon::test
