// The contract of the loop that runs the POSIX ports (tests/contract/ReactorContract.h):
// posted tasks, watched descriptors and timers as the ports and the logic rely on them.
// Real time, so only bounds that a late loop cannot break.
#include "tests/contract/ReactorContract.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {

using namespace std::chrono_literals;

namespace {

// A pipe whose ends do not block, closed with the case unless closed before.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (pipe(ends) != 0) return;
        read = ends[0];
        write = ends[1];
        for (int fd : ends) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void Put(const char* bytes) { (void)!::write(write, bytes, std::char_traits<char>::length(bytes)); }
    std::string Take()
    {
        char buffer[64];
        const ssize_t got = ::read(read, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }
    void CloseRead()
    {
        if (read >= 0) close(read);
        read = -1;
    }
    void CloseWrite()
    {
        if (write >= 0) close(write);
        write = -1;
    }
};

}  // namespace

// Later, never inside the caller; in the order posted; on the loop's thread, whichever
// thread posted them (a port's worker, a signal's).
TEST_P(ReactorContract, PostedTasksRunLaterInOrderOnTheLoopsThreadFromAnyThread)
{
    Reactor& loop = bench->Loop();
    const std::thread::id loopThread = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    const auto task = [&](int number) {
        return [&, number] {
            order.push_back(number);
            threads.push_back(std::this_thread::get_id());
        };
    };
    loop.Post(task(1));
    std::thread other([&] { loop.Post(task(2)); });
    other.join();
    loop.Post(task(3));
    EXPECT_TRUE(order.empty()) << "a task ran inside Post";
    ASSERT_TRUE(bench->PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, loopThread));
}

// A task that runs rounds of its own takes the later tasks in their order: none runs
// before one posted earlier.
TEST_P(ReactorContract, TasksPostedBeforeARoundOfATasksOwnRunFirst)
{
    Reactor& loop = bench->Loop();
    std::vector<int> order;
    loop.Post([&] {
        order.push_back(1);
        loop.Post([&] { order.push_back(3); });
        bench->PumpFor(50ms);
    });
    loop.Post([&] { order.push_back(2); });
    ASSERT_TRUE(bench->PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Level-triggered, as poll reports: told each round while bytes wait unread, not while
// none do, and once the other end has gone (the next read tells why); writable for a
// writing watch.
TEST_P(ReactorContract, ADescriptorIsToldWhileItIsReadyAndOnceItsOtherEndHasGone)
{
    Reactor& loop = bench->Loop();
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    pipe.Put("x");
    int told = 0;
    Reactor::WatchId watch = loop.Watch(pipe.read, Reactor::Direction::Reading, [&] { ++told; });
    ASSERT_TRUE(bench->PumpUntil([&] { return told >= 3; })) << "not told again while the byte waits";
    loop.Unwatch(watch);

    EXPECT_EQ(pipe.Take(), "x");
    told = 0;
    watch = loop.Watch(pipe.read, Reactor::Direction::Reading, [&] { ++told; });
    bench->PumpFor(100ms);
    EXPECT_EQ(told, 0) << "told with nothing to read";
    pipe.CloseWrite();
    EXPECT_TRUE(bench->PumpUntil([&] { return told > 0; })) << "not told that the other end has gone";
    loop.Unwatch(watch);

    Pipe room;
    int writable = 0;
    watch = loop.Watch(room.write, Reactor::Direction::Writing, [&] { ++writable; });
    EXPECT_TRUE(bench->PumpUntil([&] { return writable > 0; })) << "a pipe with room is not writable";
    loop.Unwatch(watch);
}

// As a port does when its line hangs up: the handler finds the end, ends its own watch and
// closes the descriptor, and the port opens again, its new descriptor likely under the same
// number, all before the handler has returned (and the handler may wait in a modal loop
// then). The old watch is told no more; the new one is told for its own bytes, also
// inside that modal loop.
TEST_P(ReactorContract, AWatchEndedInsideItsOwnHandlerIsToldNoMore)
{
    Reactor& loop = bench->Loop();
    Pipe first;
    std::unique_ptr<Pipe> second;
    first.CloseWrite();  // the read end reads as the end at once
    int oldTold = 0;
    std::string newRead;
    Reactor::WatchId oldWatch = 0;
    Reactor::WatchId newWatch = 0;
    oldWatch = loop.Watch(first.read, Reactor::Direction::Reading, [&] {
        ++oldTold;
        first.Take();
        loop.Unwatch(oldWatch);
        loop.Unwatch(oldWatch);  // nothing for a watch that ended
        first.CloseRead();
        second = std::make_unique<Pipe>();
        newWatch = loop.Watch(second->read, Reactor::Direction::Reading, [&] { newRead += second->Take(); });
        second->Put("y");
        bench->PumpUntil([&] { return newRead == "y"; });
    });
    ASSERT_TRUE(bench->PumpUntil([&] { return newRead == "y"; }));
    second->Put("z");
    ASSERT_TRUE(bench->PumpUntil([&] { return newRead == "yz"; }));
    bench->PumpFor(100ms);
    EXPECT_EQ(oldTold, 1);
    loop.Unwatch(newWatch);
}

// A descriptor's handler that unwatches another descriptor ready in the same round: the
// other is not told (its port may be gone, its number given to a new descriptor).
TEST_P(ReactorContract, ADescriptorUnwatchedByAHandlerInTheSameRoundIsNotTold)
{
    Reactor& loop = bench->Loop();
    Pipe first;
    Pipe second;
    first.Put("x");
    second.Put("x");
    int told = 0;
    Reactor::WatchId a = 0;
    Reactor::WatchId b = 0;
    const auto both = [&] {
        ++told;
        loop.Unwatch(a);
        loop.Unwatch(b);
    };
    a = loop.Watch(first.read, Reactor::Direction::Reading, both);
    b = loop.Watch(second.read, Reactor::Direction::Reading, both);
    bench->PumpFor(50ms);
    EXPECT_EQ(told, 1);
}

TEST_P(ReactorContract, TimersFireInTheOrderTheyComeDue)
{
    Reactor& loop = bench->Loop();
    std::vector<std::string> order;
    const std::unique_ptr<Timer> late = loop.NewTimer();
    const std::unique_ptr<Timer> early = loop.NewTimer();
    const std::unique_ptr<Timer> middle = loop.NewTimer();
    const auto once = [&](Timer& timer, const char* name) {
        timer.OnTimer = [&order, &timer, name] {
            order.push_back(name);
            timer.SetEnabled(false);
        };
    };
    once(*late, "late");
    once(*early, "early");
    once(*middle, "middle");
    late->SetInterval(90);
    early->SetInterval(30);
    middle->SetInterval(60);
    for (Timer* timer : {late.get(), early.get(), middle.get()}) timer->SetEnabled(true);
    ASSERT_TRUE(bench->PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"early", "middle", "late"}));
}

// A handler that waits in rounds of its own (a modal loop, a box): the other timers, the
// posted tasks and the watched descriptors go on inside it, its own timer is not fired
// again until it returns, and a timer it destroys fires no more.
TEST_P(ReactorContract, TimersGoOnInsideAHandlersOwnRoundsButNotInsideTheirOwnHandler)
{
    Reactor& loop = bench->Loop();
    const std::unique_ptr<Timer> modal = loop.NewTimer();
    const std::unique_ptr<Timer> tick = loop.NewTimer();
    std::unique_ptr<Timer> doomed = loop.NewTimer();
    Pipe pipe;
    pipe.Put("x");
    int modalFirings = 0;
    int depth = 0;
    int deepest = 0;
    int ticksInside = 0;
    int doomedFirings = 0;
    int readableInside = 0;
    bool taskInside = false;
    bool inModal = false;
    modal->OnTimer = [&] {
        ++modalFirings;
        deepest = std::max(deepest, ++depth);
        if (modalFirings == 1) {
            inModal = true;
            doomed.reset();
            loop.Post([&] { taskInside = inModal; });
            bench->PumpFor(200ms);  // four of its own intervals
            inModal = false;
        }
        --depth;
    };
    tick->OnTimer = [&] {
        if (inModal) ++ticksInside;
    };
    doomed->OnTimer = [&] { ++doomedFirings; };
    const Reactor::WatchId watch = loop.Watch(pipe.read, Reactor::Direction::Reading, [&] {
        if (inModal) ++readableInside;
    });
    modal->SetInterval(50);
    tick->SetInterval(10);
    doomed->SetInterval(50);
    modal->SetEnabled(true);
    tick->SetEnabled(true);
    doomed->SetEnabled(true);
    ASSERT_TRUE(bench->PumpUntil([&] { return modalFirings >= 2; }));
    loop.Unwatch(watch);
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(ticksInside, 5);
    EXPECT_TRUE(taskInside);
    EXPECT_GT(readableInside, 0);
    EXPECT_LE(doomedFirings, 1);  // at most in the round that fired the modal timer first
}

// The same when the handler restarts its own timer before it waits (a new interval, as
// the probe tick sets one for each port): the restarted timer comes due inside the wait
// but is not fired there; it fires once the handler has returned, and from then on at its
// new interval.
TEST_P(ReactorContract, ATimerRestartedInsideItsOwnHandlerIsNotFiredUntilItReturns)
{
    const std::unique_ptr<Timer> timer = bench->Loop().NewTimer();
    int firings = 0;
    int depth = 0;
    int deepest = 0;
    timer->OnTimer = [&] {
        ++firings;
        deepest = std::max(deepest, ++depth);
        if (firings == 1) {
            timer->SetInterval(20);
            bench->PumpFor(200ms);  // ten of its new intervals
        }
        --depth;
    };
    timer->SetInterval(50);
    timer->SetEnabled(true);
    ASSERT_TRUE(bench->PumpUntil([&] { return firings >= 3; }));
    EXPECT_EQ(deepest, 1) << "fired again inside its own handler";
}

}  // namespace quillon::test
