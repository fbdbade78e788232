/*
 * Finds the cores other than the caller's and moves a helper thread onto them, and keeps one list
 * of started tasks for the whole process so that all can be joined together. Start lists a task
 * once, then sets up a fork handler and a thread-end object for the starting thread, both of which
 * join every listed task. Only then does it run the work on a new thread that first leaves its
 * parent's core. Wait and the destructor join under the task's own lock, and the destructor also
 * takes the task off the list.
 */
#include "platform/system/beside_core.h"

#include <pthread.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace kv {

TCoreSet CoresBesideCaller() {
  TCoreSet s;
  CPU_ZERO(&s.Cores);
  CPU_ZERO(&s.Allowed);
  const int here = sched_getcpu();
  // If sched_getcpu or the affinity query fails, Any stays false and MoveOnto does nothing.
  if (here < 0 || pthread_getaffinity_np(pthread_self(), sizeof s.Allowed, &s.Allowed) != 0) return s;
  s.Cores = s.Allowed;
  // With cores {0,1,2,3} allowed and the caller on 1, Cores is {0,2,3} and Any is true. With only
  // core 1 allowed, Cores is empty and Any is false.
  if (here < CPU_SETSIZE) CPU_CLR(here, &s.Cores);
  s.Any = CPU_COUNT(&s.Cores) > 0;
  return s;
}

void MoveOnto(const TCoreSet& Cores) {
  if (!Cores.Any) return;
  // Leaving the core happens within the first call.
  if (pthread_setaffinity_np(pthread_self(), sizeof Cores.Cores, &Cores.Cores) == 0)
    (void)pthread_setaffinity_np(pthread_self(), sizeof Cores.Allowed, &Cores.Allowed);
}

namespace {

// The tasks started so far. Never freed: a task (a static) made before the
// list goes after it at exit, and still takes itself off it.
std::mutex& TasksLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<TBesideTask*>& Tasks() {
  static auto* tasks = new std::vector<TBesideTask*>;
  return *tasks;
}

void WaitForAll() {
  std::vector<TBesideTask*> tasks;
  {
    const std::lock_guard<std::mutex> hold(TasksLock());
    // The list is copied so that no join happens while the list lock is held.
    tasks = Tasks();
  }
  for (TBesideTask* t : tasks) t->Wait();
}

struct TWaitAtThreadEnd {
  ~TWaitAtThreadEnd() { WaitForAll(); }
};

}  // namespace

TBesideTask::~TBesideTask() {
  Wait();
  const std::lock_guard<std::mutex> hold(TasksLock());
  std::vector<TBesideTask*>& tasks = Tasks();
  tasks.erase(std::remove(tasks.begin(), tasks.end(), this), tasks.end());
}

void TBesideTask::Start(std::function<void()> Work) {
  // This runs once per process. If pthread_atfork fails, no task ever starts, so no helper can be
  // running at a fork.
  static const bool forkWaits = ::pthread_atfork(WaitForAll, nullptr, nullptr) == 0;
  if (!forkWaits) return;
  thread_local TWaitAtThreadEnd waitAtEnd;
  (void)waitAtEnd;
  const std::lock_guard<std::mutex> hold(FLock);
  if (FThread.joinable()) return;
  if (!FListed) {
    const std::lock_guard<std::mutex> list(TasksLock());
    Tasks().push_back(this);
    FListed = true;
  }
  try {
    // The init-capture runs in the starting thread, so the cores left out are the parent's.
    FThread = std::thread([cores = CoresBesideCaller(), Work = std::move(Work)] {
      MoveOnto(cores);
      Work();
    });
  } catch (...) {
    // No thread to spare.
  }
}

void TBesideTask::Wait() {
  const std::lock_guard<std::mutex> hold(FLock);
  if (FThread.joinable()) FThread.join();
}

}  // namespace kv
