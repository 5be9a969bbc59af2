// PoolHold: one thread of a pool kept busy until the test lets it go, so work posted to that pool
// waits as long as the test says; NarrowGlobalPool: Qt's global thread pool cut to one thread for a
// test, as on a machine of few cores, so that one long task left on it is enough to stall whoever
// waits for that pool.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <atomic>
#include <memory>

namespace zoetra::testing {

class PoolHold {
 public:
  explicit PoolHold(QThreadPool& pool) : pool_(pool) {}
  ~PoolHold() { release(); }
  PoolHold(const PoolHold&) = delete;
  PoolHold& operator=(const PoolHold&) = delete;

  // Occupies a thread of the pool until release() or the end of the scope; a pool of one thread
  // runs nothing else meanwhile. False if the task never started (the thread is held by someone
  // else). A released pool may be held again.
  bool hold() {
    release();
    gate_ = std::make_shared<std::atomic<bool>>(false);
    auto running = std::make_shared<std::atomic<bool>>(false);
    pool_.start([running, gate = gate_] {
      running->store(true);
      gate->wait(false);
    });
    return eventually([&] { return running->load(); });
  }

  void release() {
    gate_->store(true);
    gate_->notify_all();
  }

  // Whether a task posted now gets a thread: false when a task of someone else's holds it.
  bool runsATask() {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    pool_.start([ran] { ran->store(true); });
    return eventually([&] { return ran->load(); });
  }

  // How long a wait for the pool's work lasts before it counts as a hang: work on a busy machine,
  // under a sanitizer, may take many times its usual time without being stuck.
  static constexpr int hangBound = 120'000;

  // Spins the event loop until `condition`; the bound only catches a hang.
  template <class Condition>
  static bool eventually(Condition condition) {
    const QDeadlineTimer bound(hangBound);
    while (!condition()) {
      if (bound.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }

 private:
  QThreadPool& pool_;
  std::shared_ptr<std::atomic<bool>> gate_ = std::make_shared<std::atomic<bool>>(false);
};

class NarrowGlobalPool : public PoolHold {
 public:
  NarrowGlobalPool() : PoolHold(pool()), before_(pool().maxThreadCount()) {
    // Bounds only a hang, which ends the executable, naming it.
    if (!pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
    pool().setMaxThreadCount(1);
  }
  ~NarrowGlobalPool() {
    release();
    if (!pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
    pool().setMaxThreadCount(before_);
  }
  NarrowGlobalPool(const NarrowGlobalPool&) = delete;
  NarrowGlobalPool& operator=(const NarrowGlobalPool&) = delete;

 private:
  static QThreadPool& pool() { return *QThreadPool::globalInstance(); }

  int before_;
};

}  // namespace zoetra::testing
