// HangDetector: notices when the main thread stops answering, and reports each such wait as a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Analytics/MainExecutor.h"
#include "Crash/DiagnosticSource.h"
#include "Support/Clock.h"

namespace beaconry {

// A thread of its own posts a heartbeat to the main executor every `interval` (one at a time: none
// while the last is still waiting). A heartbeat that waited `threshold` or longer on the continuous
// clock is delivered, on the main thread, to the source as a hang of that wait. No call-stack tree:
// another thread's stack cannot be taken safely. Stops and joins when destroyed.
class HangDetector {
 public:
  struct Options {
    std::chrono::milliseconds interval{500};
    std::chrono::milliseconds threshold{2'000};
    const Clock* clock = &Clock::system();
  };

  HangDetector(std::shared_ptr<MainExecutor> executor, DiagnosticSource& source, Options options);
  HangDetector(std::shared_ptr<MainExecutor> executor, DiagnosticSource& source)
      : HangDetector(std::move(executor), source, Options{}) {}
  ~HangDetector();
  HangDetector(const HangDetector&) = delete;
  HangDetector& operator=(const HangDetector&) = delete;

 private:
  struct State;
  void run();

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace beaconry
