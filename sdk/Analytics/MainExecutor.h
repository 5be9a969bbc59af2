// MainExecutor: the seam through which SDK work reaches the application's main thread, with timers;
// ManualExecutor for tests, LoopExecutor for tools.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "Support/Clock.h"

namespace beaconry {

// The application supplies one that runs posted work on its event loop. Work runs in the order it was
// posted, one piece at a time, never inside post().
class MainExecutor {
 public:
  using TimerId = std::uint64_t;

  virtual ~MainExecutor() = default;
  // Safe to call from any thread, including from posted work.
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` on this executor once `delay` has passed. Safe from any thread.
  virtual TimerId postAfter(std::chrono::nanoseconds delay, std::function<void()> work) = 0;
  // A timer that has not run yet never runs; a spent or unknown id does nothing.
  virtual void cancel(TimerId id) = 0;
  // Whether the calling thread is the one this executor runs its work on.
  virtual bool isCurrent() const = 0;
};

// Runs posted work only when the owner drains it, and timers on a virtual time of its own: the main
// thread of tests. The constructing thread is its current thread. Work and timers still waiting when it
// is destroyed are destroyed unrun.
class ManualExecutor final : public MainExecutor {
 public:
  // `clock`, when given, moves with the virtual time.
  explicit ManualExecutor(ManualClock* clock = nullptr);
  ~ManualExecutor() override;

  void post(std::function<void()> work) override;
  TimerId postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override;
  void cancel(TimerId id) override;
  bool isCurrent() const override;

  // Runs posted work on the calling thread until none is left, work posted meanwhile included.
  // Returns how many pieces ran.
  std::size_t drain();
  std::size_t waiting() const;
  // Timers not yet run or cancelled.
  std::size_t timers() const;
  // Moves the virtual time on by `step`, running every timer that falls due on the way in time order
  // (those due at the same time in posting order), each followed by the work it posted.
  void advance(std::chrono::nanoseconds step);
  std::chrono::nanoseconds now() const;
  // Drains, also work that other threads post meanwhile, until `done` holds or `limit` of real time
  // passed; whether `done` held.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> work_;
  // Ordered by due time, then by id, which grows with every timer.
  std::map<std::pair<std::chrono::nanoseconds, TimerId>, std::function<void()>> timers_;
  TimerId nextTimer_ = 1;
  std::chrono::nanoseconds now_{0};
  ManualClock* clock_;
  const std::thread::id owner_ = std::this_thread::get_id();
};

// A plain run loop on the thread that calls run(), on real (steady) time: for command-line tools.
class LoopExecutor final : public MainExecutor {
 public:
  LoopExecutor() = default;
  ~LoopExecutor() override;

  void post(std::function<void()> work) override;
  TimerId postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override;
  void cancel(TimerId id) override;
  bool isCurrent() const override;

  // Runs work and timers until stop(); returns at once when stop() came first.
  void run();
  // Safe from any thread; the loop returns after the work it is running.
  void stop();

 private:
  using Due = std::chrono::steady_clock::time_point;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  std::map<std::pair<Due, TimerId>, std::function<void()>> timers_;
  TimerId nextTimer_ = 1;
  bool stopped_ = false;
  std::thread::id runner_;
};

}  // namespace beaconry
