#pragma once
// SIGINT and SIGTERM as a descriptor that an event loop watches, so that a stop asked for
// by the user or a service manager ends the program in order: between two events, never
// inside one. A self-pipe: the signal handler writes a byte to a pipe that the loop polls.
// Plain POSIX, so macOS and the BSDs have it too (Linux's signalfd would need the signals
// blocked in every thread of the process, a thread a library started before among them,
// or the signal ends the program there). The price is the one piece of process-wide state
// a signal handler can reach: a small table of the pipes to write to, which each watcher
// enters while it exists.
namespace quillon {

class StopSignals {
public:
    // Installs the handlers (for the first watcher; the others share them). Throws
    // std::system_error when no pipe can be made, or every place in the table is taken.
    StopSignals();
    // The handlers as they were before the first watcher, once the last has gone.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal has come: non-blocking, closed on exec.
    int Fd() const { return read_; }
    // Reads what has come: how many signals since the last call.
    int Take();

private:
    int read_ = -1;
    int write_ = -1;
    int slot_ = -1;  // this watcher's place in the handler's table
};

}  // namespace quillon
