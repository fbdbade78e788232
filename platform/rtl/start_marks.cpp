#include "platform/rtl/start_marks.h"

#ifdef KV_BENCH_HOOKS
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

double NowMs(clockid_t Clock) {
  timespec t{};
  clock_gettime(Clock, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The kernel's start of this process, in ms of the boot clock (clock ticks,
// so to 10 ms); start time and boot clock share their origin.
double ProcessStartMs() {
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return NowMs(CLOCK_BOOTTIME);
  char buf[1024] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Field 22; the name in field 2 may hold blanks, so count after its ')'.
  const char* p = std::strrchr(buf, ')');
  for (int field = 2; p && field < 22; ++field) p = std::strchr(p + 1, ' ');
  if (!p) return NowMs(CLOCK_BOOTTIME);
  return double(std::strtoull(p + 1, nullptr, 10)) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

bool Enabled(const char* Name) {
  const char* v = std::getenv(Name);
  return v && *v && std::strcmp(v, "0") != 0;
}

// Taken while the program's own statics start: everything before is loading.
struct TStartClock {
  double Start = ProcessStartMs();
  bool Print = Enabled("KV_START_MARKS");
  bool ExitAtPaint = Enabled("KV_EXIT_AT_FIRST_PAINT");
  bool Painted = false;
  TStartClock() { Mark("loaded"); }
  void Mark(const char* What) const {
    // Beside the time since the start, the calling thread's processor time
    // (the difference is what it waited for: the display, other threads) and
    // the page faults it took, where a start's time goes under a hypervisor.
    if (!Print) return;
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    std::fprintf(stderr, "mark %-24s %8.1f ms %8.1f ms cpu %6ld faults\n", What, NowMs(CLOCK_BOOTTIME) - Start,
                 NowMs(CLOCK_THREAD_CPUTIME_ID), u.ru_minflt);
  }
};

TStartClock& Clock() {
  static TStartClock c;
  return c;
}

[[maybe_unused]] const bool kStamped = (Clock(), true);

}  // namespace

void StartMark(const char* What) { Clock().Mark(What); }

void FirstPaintMark() {
  TStartClock& c = Clock();
  if (c.Painted) return;
  c.Painted = true;
  c.Mark("first paint");
}

void ExitAfterFirstPaint() {
  const TStartClock& c = Clock();
  if (!c.Painted || !c.ExitAtPaint) return;
  c.Mark("on screen");
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace kv
#endif
