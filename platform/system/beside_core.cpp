#include "platform/system/beside_core.h"

#include <pthread.h>

namespace kv {

TCoreSet CoresBesideCaller() {
  TCoreSet s;
  CPU_ZERO(&s.Cores);
  const int here = sched_getcpu();
  if (here < 0 || pthread_getaffinity_np(pthread_self(), sizeof s.Cores, &s.Cores) != 0) return s;
  if (here < CPU_SETSIZE) CPU_CLR(here, &s.Cores);
  s.Any = CPU_COUNT(&s.Cores) > 0;
  return s;
}

void MoveOnto(const TCoreSet& Cores) {
  if (Cores.Any) (void)pthread_setaffinity_np(pthread_self(), sizeof Cores.Cores, &Cores.Cores);
}

}  // namespace kv
