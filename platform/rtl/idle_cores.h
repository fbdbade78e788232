// How many cores other work leaves free: helper threads that only pay when
// they have a core of their own (reading ahead, decoding beside the caller)
// stand down on a busy machine, where they would queue behind other
// processes and make the whole slower than the calling thread alone.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// The cores of this process (its affinity) that other runnable threads leave
// free now: the core count less the larger of the one-minute load average
// and the threads runnable at this moment besides the caller, never below 0.
int32_t IdleCores();
// The rule of IdleCores on the text of /proc/loadavg ("0.52 0.58 0.59 3/467
// 12345"); text it cannot read counts as a quiet machine.
int32_t IdleCoresOf(const std::string& LoadAvg, int32_t Cores);
// Makes IdleCores answer Cores (tests); below 0 measures again.
void SetIdleCoresOverride(int32_t Cores);

// Whether a helper thread still has a core of its own: asked now and then on
// that thread, it says whether the thread waited for a core longer than it
// ran since the last answer, which it does only when other work has taken
// the cores it started on. Intervals too short to tell carry over to the
// next question. With IdleCores overridden it answers whether that is 0.
class TCoreWait {
 public:
  bool Contested();

 private:
  int64_t FRun = -1;  // run and queue times (ns) of the thread at the last answer
  int64_t FWait = 0;
};
// The rule of TCoreWait on two readings of /proc/thread-self/schedstat
// ("<run ns> <wait ns> <slices>"): -1 when they are too close to tell (or
// unreadable), else 1 when the wait grew more than the run time, 0 when not.
int32_t ContestedOf(const std::string& Before, const std::string& After);

}  // namespace kv
