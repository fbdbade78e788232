/*
 * Estimates how many of the cores this process may run on are idle, from the one-minute load
 * average and the runnable-thread count. TCoreWait tells whether the calling thread waited in the
 * run queue longer than it ran between two of its checks. SetIdleCoresOverride pins both: zero or
 * more replaces IdleCores, and zero makes Contested true, any other value false. TCoreWait keeps
 * the last schedstat run and wait times in FRun and FWait, and treats a negative FRun as no
 * earlier reading.
 */
#include "platform/rtl/idle_cores.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv {

namespace {

// -1 means no override.
std::atomic<int32_t> gOverride{-1};

int32_t AffinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Cores allowed by the affinity mask, else the online processors; at least 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return int32_t(std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1));
}

std::string ReadProcText(const char* Path) {
  std::string text;
  if (FILE* f = std::fopen(Path, "re")) {
    char buf[128];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    text.assign(buf, n);
    std::fclose(f);
  }
  return text;
}

// Run and queue times of a schedstat line; false when it does not read.
bool SchedTimes(const std::string& Text, int64_t& Run, int64_t& Wait) {
  long long run = 0, wait = 0;
  if (std::sscanf(Text.c_str(), "%lld %lld", &run, &wait) != 2 || run < 0 || wait < 0) return false;
  Run = run;
  Wait = wait;
  return true;
}

// Less than this much run and queue time together says nothing of the cores.
constexpr int64_t kContestSampleNs = 20'000'000;

int32_t ContestedBetween(int64_t Run0, int64_t Wait0, int64_t Run1, int64_t Wait1) {
  const int64_t ran = Run1 - Run0, waited = Wait1 - Wait0;
  // Under 20 ms of combined time, or with counters that went backwards, there is no verdict.
  if (ran < 0 || waited < 0 || ran + waited < kContestSampleNs) return -1;
  return waited > ran ? 1 : 0;
}

}  // namespace

int32_t IdleCoresOf(const std::string& LoadAvg, int32_t Cores) {
  double minute = 0;
  long running = 0, total = 0;
  // The runnable count includes the thread that reads it.
  if (std::sscanf(LoadAvg.c_str(), "%lf %*f %*f %ld/%ld", &minute, &running, &total) != 3 || !std::isfinite(minute))
    return Cores;
  // Load 1.5 with "3/200" gives busy 2, so 8 cores leave 6 idle.
  const double busy = std::max(minute, double(std::max<long>(running - 1, 0)));
  const double idle = double(Cores) - busy;
  return idle <= 0 ? 0 : int32_t(std::min<double>(std::floor(idle), Cores));
}

int32_t IdleCores() {
  const int32_t fixed = gOverride.load(std::memory_order_relaxed);
  return fixed >= 0 ? fixed : IdleCoresOf(ReadProcText("/proc/loadavg"), AffinityCores());
}

void SetIdleCoresOverride(int32_t Cores) { gOverride.store(Cores < 0 ? -1 : Cores, std::memory_order_relaxed); }

int32_t ContestedOf(const std::string& Before, const std::string& After) {
  int64_t run0 = 0, wait0 = 0, run1 = 0, wait1 = 0;
  if (!SchedTimes(Before, run0, wait0) || !SchedTimes(After, run1, wait1)) return -1;
  return ContestedBetween(run0, wait0, run1, wait1);
}

bool TCoreWait::Contested() {
  const int32_t fixed = gOverride.load(std::memory_order_relaxed);
  if (fixed >= 0) return fixed == 0;
  int64_t run = 0, wait = 0;
  if (!SchedTimes(ReadProcText("/proc/thread-self/schedstat"), run, wait)) return false;  // nothing to tell by
  // The first reading only stores a baseline.
  if (FRun < 0) {
    FRun = run;
    FWait = wait;
    return false;
  }
  const int32_t contested = ContestedBetween(FRun, FWait, run, wait);
  // A short sample keeps the old baseline, so time accumulates until 20 ms are reached.
  if (contested < 0) return false;
  FRun = run;
  FWait = wait;
  return contested == 1;
}

}  // namespace kv
