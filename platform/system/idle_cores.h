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

}  // namespace kv
