// ThreadHold: keeps a worker thread inside a test hook until the test lets it go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zoetra::testing {

// The preview's worker threads are joined at exit, not when their owner goes, so a thread may still
// be inside the hook after the test that held it has returned: the hook keeps what it touches alive
// itself, never the test's stack.
class ThreadHold {
 public:
  // Holds each caller until release(), at most ten seconds; passing that bound is recorded, since it
  // means the test's own thread waited for the held one.
  std::function<void()> hook() const {
    return [state = state_] {
      std::unique_lock hold(state->lock);
      if (!state->changed.wait_for(hold, std::chrono::seconds(10), [&] { return state->released; }))
        state->boundPassed = true;
    };
  }

  void release() {
    {
      const std::lock_guard hold(state_->lock);
      state_->released = true;
    }
    state_->changed.notify_all();
  }

  bool boundPassed() const {
    const std::lock_guard hold(state_->lock);
    return state_->boundPassed;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool boundPassed = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zoetra::testing
