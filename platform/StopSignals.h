#pragma once
// SIGINT and SIGTERM as a descriptor that a program's event loop watches, so that a stop
// asked for by the user or a service manager ends the program in order: between two
// events, never inside one. Plain POSIX (signalfd) for the command-line programs.
namespace quillon {

// Blocks SIGINT and SIGTERM for the calling thread (and threads it starts later) and
// returns a descriptor that becomes readable when either arrives: non-blocking,
// closed on exec. -1, with errno set, when that cannot be done.
int WatchStopSignals();

}  // namespace quillon
