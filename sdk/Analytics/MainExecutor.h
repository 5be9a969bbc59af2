// MainExecutor: the seam through which SDK work reaches the application's main thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace beaconry {

// The application supplies one that runs posted work on its event loop. Work runs in the order it was
// posted, one piece at a time, never inside post().
class MainExecutor {
 public:
  virtual ~MainExecutor() = default;
  // Safe to call from any thread, including from posted work.
  virtual void post(std::function<void()> work) = 0;
};

// Runs posted work only when the owner drains it: the main thread of tests and tools.
class ManualExecutor final : public MainExecutor {
 public:
  void post(std::function<void()> work) override;
  // Runs posted work on the calling thread until none is left, work posted meanwhile included.
  // Returns how many pieces ran.
  std::size_t drain();
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

}  // namespace beaconry
