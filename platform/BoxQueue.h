#pragma once
// The window's message boxes, each shown once the handler that asked for it has returned,
// and one at a time. A box runs a modal loop of its own: shown inside a handler it would
// hold that handler (and, on every toolkit, the timer or the port whose event it was) until
// it is answered. Shown from the event loop instead, the handler has ended when the box
// appears, and while it is open the other handlers go on as usual: the search moves to the
// next port, the device's answers are handled, an upgrade in progress continues. A box
// asked for while one is open waits until that one has been answered.
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace quillon {

enum class BoxKind {
    Error,    // an exception that escaped a handler: the error box
    Message,  // a message with an OK button
};

class BoxQueue {
public:
    // Runs a task from the event loop, once the event under way has been handled.
    using Post = std::function<void(std::function<void()>)>;
    // Shows the box and returns when it has been answered; runs the toolkit's modal loop.
    using Show = std::function<void(BoxKind, const std::string&)>;

    BoxQueue(Post post, Show show);
    BoxQueue(const BoxQueue&) = delete;
    BoxQueue& operator=(const BoxQueue&) = delete;

    // Asks for a box; it is shown from the event loop, after the boxes asked for before it.
    void Add(BoxKind kind, std::string message);
    // A box is open now.
    bool Showing() const { return showing_; }

private:
    struct Box {
        BoxKind kind;
        std::string message;
    };
    void ShowWaiting();

    Post post_;
    Show show_;
    std::deque<Box> waiting_;
    bool posted_ = false;   // a task to show the waiting boxes is on its way
    bool showing_ = false;  // a box is open: the next waits for its answer
    // Tasks posted for a queue that has gone since do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quillon
