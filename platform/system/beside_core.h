// Helper threads that work beside the thread that starts them (the start's
// warm-ups while the first window is made). A new thread starts on its
// parent's core, and the scheduler shares that core between the two for
// milliseconds before it moves one of them, while other cores stand idle:
// measured, the first window waited 8 ms per start for its own helpers.
#pragma once

#include <sched.h>

namespace kv {

struct TCoreSet {
  cpu_set_t Cores;    // those the caller may run on, less its own
  cpu_set_t Allowed;  // all those the caller may run on
  bool Any = false;   // false: no other core to go to; stay where scheduled
};

// The cores beside the one the calling thread runs on now.
TCoreSet CoresBesideCaller();
// Moves the calling thread onto one of those cores, then allows it every
// core again: it stays where it went while that core is free, and the
// threads it makes (a pool's workers) may run anywhere.
void MoveOnto(const TCoreSet& Cores);

}  // namespace kv
