// Helper threads that work beside the thread that starts them (the start's
// warm-ups while the first window is made). A new thread starts on its
// parent's core, and the scheduler shares that core between the two for
// milliseconds before it moves one of them, while other cores stand idle:
// measured, the first window waited 8 ms per start for its own helpers.
#pragma once

#include <sched.h>

#include <functional>
#include <mutex>
#include <thread>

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

// A piece of work done meanwhile on a thread beside the caller's core. It is
// waited for by Wait(), before the process forks (a child would find locks
// the work held taken by a thread it does not have), and at the latest when
// the thread that started it ends, which, when that thread ends the program,
// is before any static goes (the work may have made a library's statics,
// which go first). Meant to be a static itself.
class TBesideTask {
 public:
  TBesideTask() = default;
  ~TBesideTask();
  TBesideTask(const TBesideTask&) = delete;
  TBesideTask& operator=(const TBesideTask&) = delete;

  // Starts Work unless work started earlier still runs. Without a thread to
  // spare nothing starts, and whoever needs the work's result does it then.
  void Start(std::function<void()> Work);
  // Waits for the work to end (at once when none runs).
  void Wait();

 private:
  std::mutex FLock;
  std::thread FThread;
  bool FListed = false;
};

}  // namespace kv
