// Running a step with the client's monitor released, taking it again however the step ends.
#pragma once

#include <mutex>
#include <utility>

namespace beaconry {

template <class Step>
decltype(auto) unlocked(std::unique_lock<std::mutex>& lock, Step&& step) {
  struct Relock {
    std::unique_lock<std::mutex>& lock;
    ~Relock() { lock.lock(); }
  };
  lock.unlock();
  const Relock relock{lock};
  return std::forward<Step>(step)();
}

}  // namespace beaconry
