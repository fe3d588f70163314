#include "platform/BoxQueue.h"

namespace quillon {

BoxQueue::BoxQueue(Post post, Show show) : post_(std::move(post)), show_(std::move(show)) {}

void BoxQueue::Add(BoxKind kind, std::string message)
{
    waiting_.push_back({kind, std::move(message)});
    // An open box shows the waiting ones when it has been answered.
    if (posted_ || showing_) return;
    posted_ = true;
    post_([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        posted_ = false;
        ShowWaiting();
    });
}

void BoxQueue::ShowWaiting()
{
    while (!waiting_.empty()) {
        const Box box = std::move(waiting_.front());
        waiting_.pop_front();
        const std::weak_ptr<int> alive = alive_;
        showing_ = true;
        show_(box.kind, box.message);  // the other handlers run meanwhile
        if (alive.expired()) return;   // the window went while the box was open
        showing_ = false;
    }
}

}  // namespace quillon
