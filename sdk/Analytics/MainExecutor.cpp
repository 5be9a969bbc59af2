// The manual main-thread executor.
#include "Analytics/MainExecutor.h"

#include <utility>

namespace beaconry {

void ManualExecutor::post(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
}

std::size_t ManualExecutor::drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> next;
    {
      const std::lock_guard lock(mutex_);
      if (work_.empty()) return ran;
      next = std::move(work_.front());
      work_.pop_front();
    }
    // Run without the lock: the work may post more.
    next();
    ++ran;
  }
}

std::size_t ManualExecutor::waiting() const {
  const std::lock_guard lock(mutex_);
  return work_.size();
}

}  // namespace beaconry
