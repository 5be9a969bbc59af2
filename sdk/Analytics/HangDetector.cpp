// The heartbeat thread of the hang detector.
#include "Analytics/HangDetector.h"

namespace beaconry {

// Shared with posted heartbeats, which may run after the detector is gone.
struct HangDetector::State {
  std::shared_ptr<MainExecutor> executor;
  // A plain pointer without ownership, so the source must outlive the detector and any heartbeat
  // still delivering to it.
  DiagnosticSource* source;
  Options options;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  // True from just before a heartbeat is posted until it runs. Guarded by the mutex, like
  // `stopping`.
  bool waiting = false;
};

HangDetector::HangDetector(std::shared_ptr<MainExecutor> executor, DiagnosticSource& source, Options options)
    : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->source = &source;
  state_->options = options;
  // Started last, because run() reads the state as soon as the thread begins.
  thread_ = std::thread([this] { run(); });
}

HangDetector::~HangDetector() {
  {
    // Setting the flag under the mutex keeps the thread from missing it between testing the
    // condition and going to sleep.
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  thread_.join();
}

void HangDetector::run() {
  const auto state = state_;
  std::unique_lock lock(state->mutex);
  while (!state->stopping) {
    if (!state->waiting) {
      state->waiting = true;
      const auto sent = state->options.clock->continuous();
      const std::weak_ptr<State> weak = state;
      // The executor's code runs without this mutex held, so its own locking cannot entangle with
      // it.
      lock.unlock();
      state->executor->post([weak, sent] {
        const auto heartbeat = weak.lock();
        if (!heartbeat) return;
        const auto waited = heartbeat->options.clock->continuous() - sent;
        {
          const std::lock_guard guard(heartbeat->mutex);
          // Cleared before the threshold test, so a quick answer also lets the loop send the next
          // heartbeat.
          heartbeat->waiting = false;
          if (heartbeat->stopping) return;
        }
        if (waited < heartbeat->options.threshold) return;
        DiagnosticPayload payload;
        payload.timeStampEnd = heartbeat->options.clock->now();
        payload.hangs.push_back({std::chrono::duration<double, std::milli>(waited).count(), {}});
        heartbeat->source->deliver(std::vector<DiagnosticPayload>{payload});
      });
      lock.lock();
    }
    // During a stall the loop keeps waking but posts nothing more, so a stall of five seconds
    // gives one hang, not one per interval.
    state->wake.wait_for(lock, state->options.interval, [&] { return state->stopping; });
  }
}

}  // namespace beaconry
