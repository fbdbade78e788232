/*
 * Counts the cores of this process's affinity that other runnable work leaves free, from the text
 * of /proc/loadavg, unless a test override fixes the answer.
 */
#include "platform/system/idle_cores.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv {

namespace {

// -1 means measure; 0 or more is returned as is.
std::atomic<int32_t> gOverride{-1};

int32_t AffinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Falls back to the online core count when the affinity cannot be read; never below 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return int32_t(std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1));
}

std::string ReadLoadAvg() {
  std::string text;
  if (FILE* f = std::fopen("/proc/loadavg", "re")) {
    char buf[128];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    text.assign(buf, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

int32_t IdleCoresOf(const std::string& LoadAvg, int32_t Cores) {
  double minute = 0;
  long running = 0, total = 0;
  // The runnable count includes the thread that reads it.
  if (std::sscanf(LoadAvg.c_str(), "%lf %*f %*f %ld/%ld", &minute, &running, &total) != 3 || !std::isfinite(minute))
    return Cores;
  // Example: "0.52 0.58 0.59 3/467 12345" with 4 cores gives busy max(0.52, 2) = 2, so 2 idle.
  const double busy = std::max(minute, double(std::max<long>(running - 1, 0)));
  const double idle = double(Cores) - busy;
  return idle <= 0 ? 0 : int32_t(std::min<double>(std::floor(idle), Cores));
}

int32_t IdleCores() {
  const int32_t fixed = gOverride.load(std::memory_order_relaxed);
  return fixed >= 0 ? fixed : IdleCoresOf(ReadLoadAvg(), AffinityCores());
}

// Any negative value is stored as -1, so measuring resumes.
void SetIdleCoresOverride(int32_t Cores) { gOverride.store(Cores < 0 ? -1 : Cores, std::memory_order_relaxed); }

}  // namespace kv
