// A helper moved beside the thread that starts it leaves that thread's core,
// and may then run anywhere the starter may, as may the threads it makes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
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

// Work started meanwhile is over once waited for, once the thread that
// started it has ended, and it runs once while it runs.
TEST(BesideCore, ATaskEndsBeforeItsWaiterGoesOnAndBeforeItsStarterEnds) {
  static TBesideTask task;
  std::atomic<int> runs{0}, done{0};
  auto work = [&] {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++done;
  };
  task.Start(work);
  task.Start(work);  // still running: not started again
  task.Wait();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(done, 1);
  std::thread([&] { task.Start(work); }).join();
  EXPECT_EQ(done, 2);
  task.Wait();  // nothing left to wait for
}

}  // namespace
}  // namespace kv
