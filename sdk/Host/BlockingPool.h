// BlockingPool: worker threads for the clients' blocking calls, so the main thread never waits on one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace beaconry {

// A job never waits for a free worker: when every worker is busy (a submit blocked on the network) a
// new one starts, so a cancel can run while that submit waits. Idle workers stay for later jobs.
// Destruction runs no queued job; it waits for the running ones.
class BlockingPool {
 public:
  BlockingPool() = default;
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Safe from any thread, including from a job.
  void run(std::function<void()> job);

  std::size_t workers() const;

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace beaconry
