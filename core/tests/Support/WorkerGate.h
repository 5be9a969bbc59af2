// WorkerGate: holds a worker thread inside a test's fake until the test lets it go, or until the
// worker's stop is requested.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace zoetra::testing {

// The worker sleeps until the event it waits for; the bound only turns a test that never lets it go
// (one that failed on its way there) into a failure that says so, where a worker left waiting would
// hang the run. Going out of scope lets every held worker go and waits for them to leave, so a worker
// never waits on a gate that is gone. Thread-safe.
class WorkerGate {
 public:
  static constexpr std::chrono::minutes bound{3};

  WorkerGate() = default;
  WorkerGate(const WorkerGate&) = delete;
  WorkerGate& operator=(const WorkerGate&) = delete;
  ~WorkerGate() {
    std::unique_lock hold(lock_);
    open_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return held_ == 0; });
  }

  void open() {
    {
      const std::lock_guard hold(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }

  // Called on the worker: returns once the gate is open.
  void pass() {
    std::unique_lock hold(lock_);
    ++held_;
    if (!changed_.wait_for(hold, bound, [this] { return open_; })) {
      ADD_FAILURE() << "a worker held at a gate was not let go within 3 minutes";
    }
    --held_;
    changed_.notify_all();
  }

  // Called on the worker: returns once its stop is requested.
  static void untilStopped(std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any stopped;
    std::unique_lock hold(lock);
    if (!stopped.wait_for(hold, stop, bound, [] { return false; }) && !stop.stop_requested()) {
      ADD_FAILURE() << "a worker waiting for its stop was not stopped within 3 minutes";
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  int held_ = 0;
};

}  // namespace zoetra::testing
