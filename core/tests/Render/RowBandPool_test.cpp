// Tests of the row-band pool: every row exactly once, concurrent callers, a pool that cannot start.
#include "Render/RowBandPool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "../Support/LoweredNiceness.h"
#include "Base/ThreadPriority.h"

namespace zoetra {
namespace {

TEST(RowBandPoolTest, EveryRowRunsExactlyOnce) {
  for (int threads : {0, 1, 3, 8}) {
    RowBandPool pool(threads);
    EXPECT_EQ(pool.threadCount(), threads);
    for (int rows : {0, 1, 5, 37, 1080}) {
      std::vector<std::atomic<int>> counts(static_cast<size_t>(rows));
      pool.run(rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) ++counts[static_cast<size_t>(y)];
      });
      for (int y = 0; y < rows; ++y) ASSERT_EQ(counts[static_cast<size_t>(y)], 1) << threads << " " << rows;
    }
  }
}

// A process held to a few cores (taskset, a container's quota of CPUs) gets as many bands as it can
// run at once, not one per core of the machine: the others would only take turns with the main
// thread.
TEST(RowBandPoolTest, TheDefaultSizeIsTheCoresTheCallerMayRunOn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
  for (const size_t count : {size_t(1), size_t(2)}) {
    if (count > cores.size()) continue;
    int seen = 0;
    // On a thread of its own, so the test's own thread keeps every core.
    std::thread([&] {
      cpu_set_t few;
      CPU_ZERO(&few);
      for (size_t i = 0; i < count; ++i) CPU_SET(cores[i], &few);
      if (::sched_setaffinity(0, sizeof few, &few) == 0) seen = RowBandPool::defaultThreadCount();
    }).join();
    EXPECT_EQ(seen, int(count));
  }
}

TEST(RowBandPoolTest, SeveralCallersShareThePool) {
  RowBandPool pool(2);
  constexpr int kCallers = 6, kRounds = 50, kRows = 200;
  std::atomic<long> total = 0;
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> rows = 0;
        pool.run(kRows, [&](int first, int end) { rows += end - first; });
        // Each call returns only after all of its own bands have run.
        EXPECT_EQ(rows, kRows);
        total += rows;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(total, long{kCallers} * kRounds * kRows);
}

// The bands compose the preview's pictures: the pool's own threads run below the thread that asks,
// which on few cores is the main thread's turn.
TEST(RowBandPoolTest, ItsThreadsRunBelowTheCaller) {
  RowBandPool pool(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable seen;
  std::optional<int> workerNice;
  bool workerBatch = false;
  // The caller's own band waits until a worker has taken one, so a worker surely runs a band.
  pool.run(
      8,
      [&](int, int) {
        std::unique_lock guard(lock);
        if (std::this_thread::get_id() != caller) {
          if (!workerNice) {
            workerNice = thisThreadNiceness();
            workerBatch = thisThreadWakesWithoutPreempting();
          }
          seen.notify_all();
          return;
        }
        seen.wait_for(guard, std::chrono::seconds(60), [&] { return workerNice.has_value(); });
      },
      1);
  ASSERT_TRUE(workerNice.has_value());
  EXPECT_TRUE(testing::sitsBelowTheMainThread(*workerNice, thisThreadNiceness(), WorkPriority::preview));
  EXPECT_TRUE(workerBatch) << "its waking leaves the caller running";
}

TEST(RowBandPoolTest, APoolThatCannotStartThrowsAndLeavesNoThreads) {
  int started = 0;
  const RowBandPool::ThreadStarter failSecond = [&](std::function<void()> loop) {
    if (++started == 2)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(loop));
  };
  // The first thread started is stopped and joined again before the error leaves the constructor;
  // a joinable thread left behind would end the test program.
  EXPECT_THROW(RowBandPool(4, failSecond), std::system_error);
  EXPECT_EQ(started, 2);
}

}  // namespace
}  // namespace zoetra
