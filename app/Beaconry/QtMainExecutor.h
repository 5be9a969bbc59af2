// QtMainExecutor: the SDK's main-thread executor over the application's event loop.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Analytics/MainExecutor.h"

class QSocketNotifier;

namespace zoetra {

// Work is posted as queued calls to an object of the constructing thread, so it runs in posting order.
// Timers count on CLOCK_BOOTTIME (a timerfd watched by the loop), so a computer that sleeps through a
// wait does not stretch it.
class QtMainExecutor final : public beaconry::MainExecutor {
 public:
  // The calling thread becomes the executor's thread.
  QtMainExecutor();
  ~QtMainExecutor() override;

  void post(std::function<void()> work) override;
  TimerId postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override;
  void cancel(TimerId id) override;
  bool isCurrent() const override;

  // The application's one executor, made on the main thread on first use.
  static QtMainExecutor& main();

 private:
  struct Timer;
  void arm(TimerId id, std::chrono::nanoseconds delay, std::function<void()> work);
  void fire(TimerId id);

  std::unique_ptr<QObject> context_;
  std::mutex mutex_;
  TimerId nextTimer_ = 1;
  std::map<TimerId, std::unique_ptr<Timer>> timers_;  // executor thread only
  std::set<TimerId> unarmed_;                         // under mutex_: posted, not armed yet
};

}  // namespace zoetra
