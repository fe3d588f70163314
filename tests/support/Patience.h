#pragma once
// How long a test waits for an event that is due: a process's first line or its end, an
// answer on a line, a window shown, a timer's firing. Only a failing test waits this long.
// A machine busy with other builds and tests can take seconds for what takes milliseconds
// when it is idle, so a wait for an event never counts on the machine's speed.

namespace quillon::test {

inline constexpr int kPatienceMs = 60000;

}  // namespace quillon::test
