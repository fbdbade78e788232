// The cores other work leaves free, from the text of /proc/loadavg.
#include <gtest/gtest.h>

#include "platform/system/idle_cores.h"

namespace kv {
namespace {

TEST(IdleCores, LoadAverageOrRunnableThreadsWhicheverIsLarger) {
  struct TCase {
    const char* LoadAvg;
    int32_t Cores, Idle;
  } const cases[] = {
      {"0.52 0.58 0.59 1/467 12345\n", 8, 7},  // the reader alone runs: the average counts
      {"0.10 0.58 0.59 4/467 12345\n", 8, 5},  // three others run now
      {"6.70 6.10 5.00 2/467 12345\n", 8, 1},
      {"17.9 16.0 15.0 20/900 12345\n", 8, 0},  // never below none
      {"0.00 0.00 0.00 1/100 1\n", 2, 2},
      {"", 4, 4},  // nothing to read: a quiet machine
      {"nonsense", 4, 4},
  };
  for (const TCase& c : cases) EXPECT_EQ(IdleCoresOf(c.LoadAvg, c.Cores), c.Idle) << c.LoadAvg;
}

}  // namespace
}  // namespace kv
