#include "imaging/model/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KV_THREAD_SANITIZER 1
#endif
#ifdef KV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace kv {

namespace {

// The task library hands a task to a worker inside its own code, which the
// race detector cannot see into: the calling thread publishes the shared
// state to the detector before the tasks start, and each worker takes it over
// before its first look at it. Nothing outside a race-detector build.
inline void PublishToWorkers([[maybe_unused]] void* State) {
#ifdef KV_THREAD_SANITIZER
  __tsan_release(State);
#endif
}
inline void TakeFromCaller([[maybe_unused]] void* State) {
#ifdef KV_THREAD_SANITIZER
  __tsan_acquire(State);
#endif
}

// More threads than this are a typing error, not a machine.
constexpr int32_t kMaxThreads = 1024;
// Strips per thread: enough that threads finishing early find more work and
// that the calling thread reports progress several times along the way.
constexpr int64_t kStripsPerThread = 8;
// A strip does at least this much work, so that claiming it costs little beside it.
constexpr int64_t kMinStripWork = int64_t(1) << 15;

std::atomic<int32_t> gSetting{0};
std::atomic<int64_t> gSerialWorkLimit{int64_t(1) << 17};

int32_t Cores() {
  // Counts the cores this process may run on (taskset, cgroups), not the machine's.
  static const int32_t cores = std::max(1, tbb::info::default_concurrency());
  return cores;
}

int32_t EnvironmentCap() {
  static const int32_t cap = ThreadCap(std::getenv("KV_THREADS"), 0, kMaxThreads);
  return cap;
}

// One arena of the current thread count, made anew when the count changes.
// A call keeps the arena it started with, whatever happens to the setting.
std::shared_ptr<tbb::task_arena> ArenaOf(int32_t Threads) {
  static std::mutex lock;
  static std::shared_ptr<tbb::task_arena> arena;
  static int32_t size = 0;
  std::lock_guard<std::mutex> hold(lock);
  if (!arena || size != Threads) {
    arena = std::make_shared<tbb::task_arena>(Threads);
    size = Threads;
  }
  return arena;
}

// The state the strips of one call share; workers reach it through one pointer.
struct TStripRun {
  const TRowStrip* Body = nullptr;
  int64_t Rows = 0;
  int64_t StripRows = 0;
  int64_t Strips = 0;
  std::atomic<int64_t> Next;      // the next strip to claim
  std::atomic<int64_t> RowsDone;  // rows of finished strips
  std::atomic<int64_t> Settled;   // strips finished or failed; waited on
  std::atomic<bool> Stop;         // no more strips are to be claimed
  std::mutex ErrorLock;
  std::exception_ptr Error;       // the first exception of a strip
};

// Claims and computes one strip; false when none was left to claim.
bool RunOneStrip(TStripRun& R) {
  const int64_t i = R.Next.fetch_add(1, std::memory_order_acq_rel);
  if (i >= R.Strips || R.Stop.load(std::memory_order_acquire)) return false;
  const int64_t first = i * R.StripRows, last = std::min(first + R.StripRows, R.Rows);
  try {
    (*R.Body)(first, last);
    R.RowsDone.fetch_add(last - first, std::memory_order_release);
  } catch (...) {
    {
      std::lock_guard<std::mutex> hold(R.ErrorLock);
      if (!R.Error) R.Error = std::current_exception();
    }
    R.Stop.store(true, std::memory_order_release);
  }
  R.Settled.fetch_add(1, std::memory_order_release);
  R.Settled.notify_all();
  return true;
}

// Starts Helpers tasks in the arena, each working on the shared run as the
// calling thread's helper.
template <class TRun>
void StartHelpers(tbb::task_arena& Arena, tbb::task_group& Group, int64_t Helpers, TRun* Shared, void (*Work)(TRun&)) {
  PublishToWorkers(Shared);
  Arena.execute([&] {
    for (int64_t k = 0; k < Helpers; ++k)
      Group.run([Shared, Work] {
        TakeFromCaller(Shared);
        Work(*Shared);
      });
  });
}

void RunStrips(TStripRun& R) {
  while (RunOneStrip(R)) {
  }
}

bool SerialRows(int64_t Rows, const TRowStrip& Body, const TRowDone& RowDone, const TRowsAborted& Aborted) {
  if (!RowDone && !Aborted) {
    Body(0, Rows);
    return true;
  }
  for (int64_t r = 0; r < Rows; ++r) {
    Body(r, r + 1);
    if (RowDone) RowDone(r);
    if (Aborted && Aborted()) return false;
  }
  return true;
}

bool RunRows(int64_t Rows, const TRowStrip& Body, const TRowDone& RowDone, const TRowsAborted& Aborted,
             int64_t RowCost, int32_t MaxThreads = kMaxThreads) {
  if (Rows <= 0) return true;
  const int32_t arenaThreads = KernelThreads();
  const int32_t threads = std::min(arenaThreads, MaxThreads);
  RowCost = std::max<int64_t>(RowCost, 1);
  // Rows x RowCost, held below overflow.
  const int64_t work = RowCost > INT64_MAX / Rows ? INT64_MAX : Rows * RowCost;
  if (threads <= 1 || Rows < 2 || work < gSerialWorkLimit.load(std::memory_order_relaxed))
    return SerialRows(Rows, Body, RowDone, Aborted);

  const int64_t wanted = std::min<int64_t>(Rows, int64_t(threads) * kStripsPerThread);
  const int64_t minRows = (kMinStripWork + RowCost - 1) / RowCost;
  const int64_t stripRows = std::max((Rows + wanted - 1) / wanted, std::min(minRows, Rows));
  const int64_t strips = (Rows + stripRows - 1) / stripRows;
  if (strips < 2) return SerialRows(Rows, Body, RowDone, Aborted);

  TStripRun run;
  run.Body = &Body;
  run.Rows = Rows;
  run.StripRows = stripRows;
  run.Strips = strips;
  run.RowsDone.store(0, std::memory_order_relaxed);
  run.Settled.store(0, std::memory_order_relaxed);
  run.Stop.store(false, std::memory_order_relaxed);
  run.Next.store(0, std::memory_order_release);

  // Fewer threads than the setting share its arena: only fewer helpers start.
  const std::shared_ptr<tbb::task_arena> arena = ArenaOf(arenaThreads);
  tbb::task_group group;
  const int64_t helpers = std::min<int64_t>(threads - 1, strips - 1);
  StartHelpers(*arena, group, helpers, &run, RunStrips);

  // The calling thread computes strips too, and between them, and while it
  // waits for the last ones, raises the progress of the rows finished so far.
  bool aborted = false;
  std::exception_ptr raised;
  try {
    int64_t reported = 0;
    for (;;) {
      const int64_t settled = run.Settled.load(std::memory_order_acquire);
      const bool ran = RunOneStrip(run);
      if (run.Stop.load(std::memory_order_acquire)) break;
      const int64_t done = run.RowsDone.load(std::memory_order_acquire);
      for (; reported < done; ++reported) {
        if (RowDone) RowDone(reported);
        if (Aborted && Aborted()) {
          aborted = true;
          break;
        }
      }
      if (aborted || reported == Rows) break;
      // Nothing left to claim: sleep until another strip settles.
      if (!ran && run.RowsDone.load(std::memory_order_acquire) == done) run.Settled.wait(settled);
    }
  } catch (...) {
    raised = std::current_exception();
  }
  run.Stop.store(true, std::memory_order_release);
  arena->execute([&] { group.wait(); });
  // Pairs with each strip's release: whatever a strip wrote is visible here.
  (void)run.Settled.load(std::memory_order_acquire);
  if (raised) std::rethrow_exception(raised);
  if (run.Error) std::rethrow_exception(run.Error);
  return !aborted;
}

// The state of one ParallelInOrder call. Every change a waiter may wait for
// (an item made or taken, the stop) bumps Signal, which waiters sleep on.
struct TOrderedRun {
  const TItemMake* Make = nullptr;
  int64_t Count = 0;
  int32_t Window = 1;
  std::atomic<int64_t> Next{0};   // the next item to claim
  std::atomic<int64_t> Taken{0};  // items the calling thread has taken
  std::unique_ptr<std::atomic<int64_t>[]> Ready;  // per slot: the item made in it, -1 before
  std::atomic<bool> Stop{false};
  std::atomic<uint64_t> Signal{0};
  std::mutex ErrorLock;
  std::exception_ptr Error;

  void Bump() {
    Signal.fetch_add(1, std::memory_order_acq_rel);
    Signal.notify_all();
  }
};

// Claims the next item when its slot is free and it is not past Limit;
// -1 when none can be claimed now, with Finished set when none ever will.
int64_t ClaimItem(TOrderedRun& R, int64_t Limit, bool& Finished) {
  int64_t i = R.Next.load(std::memory_order_acquire);
  for (;;) {
    Finished = R.Stop.load(std::memory_order_acquire) || i >= R.Count;
    if (Finished || i > Limit || i >= R.Taken.load(std::memory_order_acquire) + R.Window) return -1;
    if (R.Next.compare_exchange_weak(i, i + 1, std::memory_order_acq_rel)) return i;
  }
}

void MakeItem(TOrderedRun& R, int64_t Item) {
  const int32_t slot = int32_t(Item % R.Window);
  try {
    (*R.Make)(Item, slot);
    R.Ready[size_t(slot)].store(Item, std::memory_order_release);
  } catch (...) {
    {
      std::lock_guard<std::mutex> hold(R.ErrorLock);
      if (!R.Error) R.Error = std::current_exception();
    }
    R.Stop.store(true, std::memory_order_release);
  }
  R.Bump();
}

void MakeItems(TOrderedRun& R) {
  for (;;) {
    const uint64_t signal = R.Signal.load(std::memory_order_acquire);
    bool finished = false;
    const int64_t i = ClaimItem(R, INT64_MAX, finished);
    if (finished) return;
    if (i >= 0) MakeItem(R, i);
    else R.Signal.wait(signal, std::memory_order_acquire);
  }
}

}  // namespace

bool ParallelInOrder(int64_t Count, int32_t Window, const TItemMake& Make, const TItemTake& Take) {
  Window = std::max(Window, 1);
  const int32_t threads = KernelThreads();
  if (threads <= 1 || Count < 2 || Window < 2) {
    for (int64_t i = 0; i < Count; ++i) {
      const int32_t slot = int32_t(i % Window);
      Make(i, slot);
      if (!Take(i, slot)) return false;
    }
    return true;
  }
  TOrderedRun run;
  run.Make = &Make;
  run.Count = Count;
  run.Window = Window;
  run.Ready.reset(new std::atomic<int64_t>[size_t(Window)]);
  for (int32_t k = 0; k < Window; ++k) run.Ready[size_t(k)].store(-1, std::memory_order_relaxed);

  const std::shared_ptr<tbb::task_arena> arena = ArenaOf(threads);
  tbb::task_group group;
  const int64_t helpers = std::min<int64_t>({int64_t(threads) - 1, Count, Window});
  StartHelpers(*arena, group, helpers, &run, MakeItems);

  bool stopped = false;
  std::exception_ptr raised;
  try {
    for (int64_t i = 0; i < Count && !stopped; ++i) {
      const int32_t slot = int32_t(i % Window);
      for (;;) {
        const uint64_t signal = run.Signal.load(std::memory_order_acquire);
        if (run.Ready[size_t(slot)].load(std::memory_order_acquire) == i) break;
        if (run.Stop.load(std::memory_order_acquire)) {
          stopped = true;
          break;
        }
        // The item no helper has claimed yet is made here: the calling thread
        // never waits for a task the library has not started.
        bool finished = false;
        const int64_t j = ClaimItem(run, i, finished);
        if (j >= 0) MakeItem(run, j);
        else run.Signal.wait(signal, std::memory_order_acquire);
      }
      if (stopped) break;
      const bool go = Take(i, slot);
      run.Taken.store(i + 1, std::memory_order_release);
      run.Bump();
      stopped = !go;
    }
  } catch (...) {
    raised = std::current_exception();
  }
  run.Stop.store(true, std::memory_order_release);
  run.Bump();
  arena->execute([&] { group.wait(); });
  if (raised) std::rethrow_exception(raised);
  if (run.Error) std::rethrow_exception(run.Error);
  return !stopped;
}

int32_t ThreadCap(const char* Env, int32_t Setting, int32_t Cores) {
  int32_t threads = Setting > 0 ? Setting : Cores;
  if (Env && *Env) {
    char* end = nullptr;
    errno = 0;
    const long cap = std::strtol(Env, &end, 10);
    if (errno == 0 && end != Env && *end == '\0' && cap > 0) threads = int32_t(std::min<long>(threads, cap));
  }
  return std::clamp(threads, 1, kMaxThreads);
}

int32_t KernelThreads() {
  return std::min(ThreadCap(nullptr, gSetting.load(std::memory_order_relaxed), Cores()), EnvironmentCap());
}

int32_t KernelThreadsSetting() { return gSetting.load(std::memory_order_relaxed); }

void SetKernelThreadsSetting(int32_t Count) { gSetting.store(Count, std::memory_order_relaxed); }

int64_t SetSerialWorkLimit(int64_t Work) { return gSerialWorkLimit.exchange(Work, std::memory_order_relaxed); }

void ParallelRows(int64_t Rows, const TRowStrip& Body, int64_t RowCost) {
  RunRows(Rows, Body, TRowDone(), TRowsAborted(), RowCost);
}

void ParallelRowsUpTo(int32_t Threads, int64_t Rows, const TRowStrip& Body, int64_t RowCost) {
  RunRows(Rows, Body, TRowDone(), TRowsAborted(), RowCost, std::max(Threads, 1));
}

bool ParallelRowsWithProgress(int64_t Rows, const TRowStrip& Body, const TRowDone& RowDone,
                              const TRowsAborted& Aborted, int64_t RowCost) {
  return RunRows(Rows, Body, RowDone, Aborted, RowCost);
}

}  // namespace kv
