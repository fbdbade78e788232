#include "platform/system/beside_core.h"

#include <pthread.h>

namespace kv {

TCoreSet CoresBesideCaller() {
  TCoreSet s;
  CPU_ZERO(&s.Cores);
  CPU_ZERO(&s.Allowed);
  const int here = sched_getcpu();
  if (here < 0 || pthread_getaffinity_np(pthread_self(), sizeof s.Allowed, &s.Allowed) != 0) return s;
  s.Cores = s.Allowed;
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

}  // namespace kv
