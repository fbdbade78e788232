// A helper moved beside the thread that starts it leaves that thread's core,
// and may then run anywhere the starter may, as may the threads it makes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>

#include "platform/system/beside_core.h"

namespace kv {
namespace {

TEST(BesideCore, AHelperLeavesItsStartersCoreAndKeepsEveryAllowedOne) {
  cpu_set_t allowed;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  const TCoreSet cores = CoresBesideCaller();
  EXPECT_EQ(cores.Any, CPU_COUNT(&allowed) > 1);
  EXPECT_TRUE(CPU_EQUAL(&cores.Allowed, &allowed));
  if (!cores.Any) GTEST_SKIP() << "one core: the helper shares it";
  cpu_set_t within;
  CPU_AND(&within, &cores.Cores, &allowed);
  EXPECT_TRUE(CPU_EQUAL(&within, &cores.Cores));
  EXPECT_EQ(CPU_COUNT(&cores.Cores), CPU_COUNT(&allowed) - 1);
  int movedTo = -1;
  cpu_set_t helperCores, grandchildCores;
  std::thread([&] {
    MoveOnto(cores);
    movedTo = sched_getcpu();
    pthread_getaffinity_np(pthread_self(), sizeof helperCores, &helperCores);
    std::thread([&] { pthread_getaffinity_np(pthread_self(), sizeof grandchildCores, &grandchildCores); }).join();
  }).join();
  EXPECT_TRUE(CPU_ISSET(movedTo, &cores.Cores)) << movedTo;
  EXPECT_TRUE(CPU_EQUAL(&helperCores, &allowed));
  EXPECT_TRUE(CPU_EQUAL(&grandchildCores, &allowed));
}

}  // namespace
}  // namespace kv
