// The cores other work leaves free, from the text of /proc/loadavg.
#include <gtest/gtest.h>

#include "platform/rtl/idle_cores.h"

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

// A helper thread has lost its core when it queued for one longer than it
// ran; a stretch too short to tell says nothing.
TEST(IdleCores, ContestedWhenTheQueueOutgrewTheRun) {
  struct TCase {
    const char* Before;
    const char* After;
    int32_t Contested;
  } const cases[] = {
      {"100000000 5000000 40\n", "140000000 9000000 60\n", 0},     // ran 40 ms, queued 4
      {"100000000 5000000 40\n", "110000000 35000000 90\n", 1},    // ran 10 ms, queued 30
      {"100000000 5000000 40\n", "120000000 25000000 90\n", 0},    // as long as it ran: still its own
      {"100000000 5000000 40\n", "101000000 14000000 45\n", -1},   // 10 ms in all: too short
      {"", "101000000 14000000 45\n", -1},
      {"100000000 5000000 40\n", "90000000 5000000 40\n", -1},     // not a later reading
  };
  for (const TCase& c : cases) EXPECT_EQ(ContestedOf(c.Before, c.After), c.Contested) << c.After;
}

}  // namespace
}  // namespace kv
