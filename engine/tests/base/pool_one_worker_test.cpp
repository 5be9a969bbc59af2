// Worker pool with a preset of one worker (its own process: the pool is process-wide).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/worker_pool.h"

namespace {

// Before any test touches the pool.
const bool kPreset = (zt::base::setPresetWorkerCount(1), true);

struct Squares {
  std::vector<uint64_t> out;
  static void run(void* self, size_t task) { static_cast<Squares*>(self)->out[task] = uint64_t{task} * task; }
};

}  // namespace

TEST(PoolOneWorker, HasOneThreadAndRunsEveryTaskOnce) {
  ASSERT_TRUE(kPreset);
  EXPECT_EQ(zt::base::poolThreads(), 1u) << "before creation the count reads 1 as well";
  zt::base::WorkerPool* pool = zt::base::WorkerPool::get();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->threads(), 1u);
  EXPECT_EQ(zt::base::poolThreads(), 1u);
  EXPECT_EQ(zt::base::WorkerPool::get(), pool) << "created once";

  for (size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{257}}) {
    Squares s;
    s.out.assign(count, UINT64_MAX);
    zt::base::runTasks(count, &Squares::run, &s);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(s.out[i], uint64_t{i} * i) << count << " " << i;
  }
}

TEST(PoolOneWorker, SeveralCallersShareTheSingleWorker) {
  // With one worker and four waiting callers, callers must run queued tasks themselves (their
  // own or each other's) or they would queue behind each other indefinitely.
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        Squares s;
        s.out.assign(64, 0);
        zt::base::runTasks(64, &Squares::run, &s);
        bool right = true;
        for (size_t i = 0; i < 64; ++i) right = right && s.out[i] == i * i;
        if (right) ++ok;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(ok.load(), 80);
}
