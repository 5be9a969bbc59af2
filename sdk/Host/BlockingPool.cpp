// BlockingPool: a growing set of workers over one queue.
#include "Host/BlockingPool.h"

namespace beaconry {

BlockingPool::~BlockingPool() {
  std::vector<std::thread> threads;
  // Dropped jobs are destroyed outside the lock: one may own a suspended task whose frame's
  // destructors call back into this pool.
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
    threads.swap(threads_);
  }
  dropped.clear();
  wake_.notify_all();
  for (auto& thread : threads) thread.join();
}

void BlockingPool::run(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size()) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

std::size_t BlockingPool::workers() const {
  const std::lock_guard lock(mutex_);
  return threads_.size();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace beaconry
