// Process pools: each is registered for one drain run from the application object's destructor.
#include "Base/ProcessPool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "Base/PlaybackGate.h"
#include "Base/ThreadPriority.h"

namespace zoetra {

namespace {

struct Registered {
  QThreadPool* pool;
  QueuedAtExit atExit;
  QThread::Priority priority;
  std::optional<std::chrono::milliseconds> exitBound;
};

// Never destroyed, like the pools, so a pool made during the process's end still finds them.
std::mutex& registryLock() {
  static auto* const lock = new std::mutex;
  return *lock;
}
std::vector<Registered>& registry() {
  static auto* const pools = new std::vector<Registered>;
  return *pools;
}
bool& drainArmed() {
  static bool armed = false;
  return armed;
}

std::vector<Registered> registered() {
  const std::lock_guard lock(registryLock());
  return registry();
}

// One drain's waits: a pool with an exit bound is waited for no longer than that in all, however
// many rounds the drain takes.
class Drain {
 public:
  void waitFor(const Registered& entry) {
    if (!entry.exitBound) {
      entry.pool->waitForDone();
      return;
    }
    const QDeadlineTimer deadline =
        deadlines_.try_emplace(entry.pool, QDeadlineTimer(*entry.exitBound)).first->second;
    entry.pool->waitForDone(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
  }

 private:
  std::map<QThreadPool*, QDeadlineTimer> deadlines_;
};

void drainAll() {
  std::vector<Registered> pools;
  {
    const std::lock_guard lock(registryLock());
    pools = registry();
    // The application's post routines run once; a later application arms them again.
    drainArmed() = false;
  }
  // A task waiting for playback to pause would hold the drain up for good.
  const PlaybackGate::Ending ending;
  for (const Registered& entry : pools)
    if (entry.atExit == QueuedAtExit::drop) entry.pool->clear();
  Drain drain;
  for (const Registered& entry : pools) drain.waitFor(entry);
}

}  // namespace

QThreadPool* makeProcessPool(int maxThreads, QThread::Priority priority, QueuedAtExit atExit,
                             std::optional<std::chrono::milliseconds> exitBound) {
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(maxThreads);
  pool->setThreadPriority(priority);
  bool arm = false;
  {
    const std::lock_guard lock(registryLock());
    registry().push_back({pool, atExit, priority, exitBound});
    arm = !drainArmed();
    drainArmed() = true;
  }
  if (arm) qAddPostRoutine(drainAll);
  return pool;
}

void settlePoolThread(QThreadPool* pool) {
  if (!pool) return;
  bool background = false;
  {
    const std::lock_guard lock(registryLock());
    for (const Registered& entry : registry()) {
      if (entry.pool == pool) background = entry.priority < QThread::NormalPriority;
    }
  }
  // The pool's threads do this work alone, so the thread may stay low for the rest of its life.
  if (background) lowerThisThread(WorkPriority::background);
}

void finishBackgroundWork() {
  // A delivered call may hand out work of its own; a few rounds let that end too. A preview may
  // still play now: tasks waiting for it to pause give up.
  const PlaybackGate::Ending ending;
  Drain drain;
  for (int round = 0; round < 3; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    for (const Registered& entry : registered()) drain.waitFor(entry);
    QCoreApplication::sendPostedEvents();
  }
}

}  // namespace zoetra
