// A port's events as every platform raises them: from the event loop, between the logic's
// handlers, one receive event pending at a time, nothing stale after the port has closed.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <memory>

#include "platform/PortEvents.h"

namespace quillon::test {
namespace {

// An event loop of tasks that the test runs in turn.
struct Loop {
    std::deque<std::function<void()>> tasks;
    PortEvents::Post Post()
    {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    void RunAll()
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

class PortEventsTest : public ::testing::Test {
protected:
    Loop loop;
    int waiting = 0;  // bytes the port holds unread
    int raised = 0;
    std::function<void()> inHandler;  // what the receive handler does besides taking the bytes
    std::unique_ptr<PortEvents> events = std::make_unique<PortEvents>(
        loop.Post(), [this] { return waiting > 0; },
        [this] {
            ++raised;
            waiting = 0;  // the handler takes what waits
            if (inHandler) inHandler();
        },
        [](PortOperation operation) { return PortError(operation, EBADF, "not open"); });
};

TEST_F(PortEventsTest, BytesAreToldFromTheLoopOnceHoweverOftenTheyCame)
{
    waiting = 3;
    events->QueueReceive();
    events->QueueReceive();
    EXPECT_EQ(raised, 0) << "never inside the caller, which may be a handler";
    loop.RunAll();
    EXPECT_EQ(raised, 1);

    // Nothing waits any more when the event comes: nothing is raised.
    events->QueueReceive();
    waiting = 0;
    loop.RunAll();
    EXPECT_EQ(raised, 1);
}

TEST_F(PortEventsTest, BytesThatCameWhileTheHandlerRanAreToldAfterIt)
{
    waiting = 1;
    inHandler = [this] {
        inHandler = nullptr;
        // The handler runs a loop of its own, in which more bytes arrive.
        events->QueueReceive();
        loop.RunAll();
        EXPECT_EQ(raised, 1) << "not inside the handler";
        waiting = 2;
    };
    events->QueueReceive();
    loop.RunAll();
    EXPECT_EQ(raised, 2);
}

TEST_F(PortEventsTest, NothingQueuedBeforeAClosingOrForAPortGoneIsTold)
{
    waiting = 1;
    events->QueueReceive();
    bool noted = false;
    events->Later([&] { noted = true; });
    events->Closed();
    loop.RunAll();
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(noted);

    events->QueueReceive();
    events.reset();
    loop.RunAll();
    EXPECT_EQ(raised, 0);
}

TEST_F(PortEventsTest, ALostPortFailsWithItsFailureUntilItIsTold)
{
    EXPECT_EQ(events->NotOpen(PortOperation::Write).ErrorCode(), EBADF);
    int told = 0;
    events->Lose(PortError(PortOperation::Read, EIO, "gone"), [&](const PortError& failure) {
        ++told;
        EXPECT_EQ(failure.ErrorCode(), EIO);
    });
    EXPECT_EQ(events->NotOpen(PortOperation::Write).ErrorCode(), EIO);
    loop.RunAll();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(events->NotOpen(PortOperation::Write).ErrorCode(), EBADF);
}

}  // namespace
}  // namespace quillon::test
