// Worker pool with a preset of three workers (its own process: the pool is process-wide).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "base/worker_pool.h"

namespace {

const bool kPreset = (zt::base::setPresetWorkerCount(3), true);

// Every task waits until `expected` tasks are inside at once, which is possible only when the
// workers and the waiting caller all run tasks in parallel. The deadline only keeps a broken
// pool from hanging the test; it judges no speed.
struct Rendezvous {
  int expected = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> met{false};
  std::mutex mutex;
  std::set<std::thread::id> threads;

  static void run(void* self, size_t) {
    auto* r = static_cast<Rendezvous*>(self);
    {
      std::lock_guard<std::mutex> lock(r->mutex);
      r->threads.insert(std::this_thread::get_id());
    }
    if (++r->inside >= r->expected) r->met = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!r->met && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
};

}  // namespace

TEST(PoolWorkers, PresetCountWinsAndTheCallerHelps) {
  ASSERT_TRUE(kPreset);
  zt::base::WorkerPool* pool = zt::base::WorkerPool::get();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(zt::base::poolThreads(), 3u);

  Rendezvous r;
  r.expected = 4;  // three workers and the caller
  zt::base::runTasks(4, &Rendezvous::run, &r);
  EXPECT_TRUE(r.met.load());
  EXPECT_EQ(r.threads.size(), 4u);
  EXPECT_EQ(r.threads.count(std::this_thread::get_id()), 1u);
}

TEST(PoolWorkers, SpawnAndWaitInPieces) {
  zt::base::WorkerPool* pool = zt::base::WorkerPool::get();
  ASSERT_NE(pool, nullptr);
  std::atomic<size_t> sum{0};
  struct Ctx {
    std::atomic<size_t>* sum;
    static void run(void* self, size_t task) { *static_cast<Ctx*>(self)->sum += task; }
  } ctx{&sum};
  zt::base::WaitGroup group;
  for (size_t i = 1; i <= 100; ++i) pool->spawn(group, &Ctx::run, &ctx, i);
  pool->waitAndWork(group);
  EXPECT_TRUE(group.finished());
  EXPECT_EQ(sum.load(), 5050u);
}
