// Helper threads that work beside the thread that starts them (the start's
// warm-ups while the first window is made). A new thread starts on its
// parent's core, and the scheduler shares that core between the two for
// milliseconds before it moves one of them, while other cores stand idle:
// measured, the first window waited 8 ms per start for its own helpers.
#pragma once

#include <sched.h>

namespace kv {

struct TCoreSet {
  cpu_set_t Cores;
  bool Any = false;  // false: no other core to go to; stay where scheduled
};

// The cores the calling thread may run on, less the one it runs on now.
TCoreSet CoresBesideCaller();
// Moves the calling thread onto those cores (nothing when there are none).
void MoveOnto(const TCoreSet& Cores);

}  // namespace kv
