// Worker count detection, and a pool made without a preset (its own process).
#include <gtest/gtest.h>
#include <sched.h>

#include "base/worker_pool.h"

using zt::base::CpuCounts;

TEST(PoolDetect, WorkerCountRule) {
  struct Case {
    unsigned preset;
    CpuCounts counts;
    unsigned workers;
  } cases[] = {
      {0, {std::nullopt, std::nullopt}, 4},  // neither reading worked
      {0, {1u, 8u}, 1},                      // one performance core
      {0, {6u, 16u}, 6},                     // hybrid: performance cores only
      {0, {0u, 8u}, 8},                      // a count of 0 performance cores does not count
      {0, {std::nullopt, 12u}, 12},
      {0, {std::nullopt, 0u}, 1},  // a detected 0 becomes 1
      {5, {6u, 16u}, 5},           // a preset wins
      {2, {std::nullopt, std::nullopt}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(zt::base::workerCountFor(c.preset, c.counts), c.workers) << c.workers;
}

TEST(PoolDetect, WithoutPresetThePoolFollowsTheMachine) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  CpuCounts counts = zt::base::readCpuCounts();
  ASSERT_TRUE(counts.logical_processors);
  EXPECT_EQ(*counts.logical_processors, static_cast<unsigned>(CPU_COUNT(&mask)));
  if (counts.performance_cores) {
    EXPECT_LE(*counts.performance_cores, *counts.logical_processors);
  }

  ASSERT_NE(zt::base::WorkerPool::get(), nullptr);
  EXPECT_EQ(zt::base::poolThreads(), zt::base::workerCountFor(0, counts));
}
