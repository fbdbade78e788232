// A helper moved beside the thread that starts it never runs on that thread's core.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>

#include "platform/system/beside_core.h"

namespace kv {
namespace {

TEST(BesideCore, AHelperLeavesItsStartersCoreAndStaysWithinTheAllowedOnes) {
  cpu_set_t allowed;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  const TCoreSet cores = CoresBesideCaller();
  EXPECT_EQ(cores.Any, CPU_COUNT(&allowed) > 1);
  if (!cores.Any) GTEST_SKIP() << "one core: the helper shares it";
  cpu_set_t within;
  CPU_AND(&within, &cores.Cores, &allowed);
  EXPECT_TRUE(CPU_EQUAL(&within, &cores.Cores));
  EXPECT_EQ(CPU_COUNT(&cores.Cores), CPU_COUNT(&allowed) - 1);
  int ranOn = -1;
  cpu_set_t helperCores;
  std::thread([&] {
    MoveOnto(cores);
    for (int i = 0; i < 100; ++i) {
      ranOn = sched_getcpu();
      if (!CPU_ISSET(ranOn, &cores.Cores)) break;
      sched_yield();
    }
    pthread_getaffinity_np(pthread_self(), sizeof helperCores, &helperCores);
  }).join();
  EXPECT_TRUE(CPU_ISSET(ranOn, &cores.Cores)) << ranOn;
  EXPECT_TRUE(CPU_EQUAL(&helperCores, &cores.Cores));
}

}  // namespace
}  // namespace kv
