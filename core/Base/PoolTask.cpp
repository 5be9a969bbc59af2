// The hand-offs to Qt: tasks queued on pools, and the main thread's courier, the one receiver of
// calls posted to the main thread.
#include "Base/PoolTask.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <mutex>
#include <utility>

#include "Base/ProcessPool.h"

namespace zoetra::handoff {

namespace {

const QEvent::Type postedCallType = QEvent::Type(QEvent::registerEventType());

void dropCourier();

class Courier final : public QObject {
 public:
  bool event(QEvent* event) override {
    // Taken before the event is read at all: its type too was written by the posting thread.
    take(event);
    if (event->type() != postedCallType) return QObject::event(event);
    // Registered here, on the application's thread: Qt's list of post routines is guarded by a
    // lock of its own, so adding to it from several threads would read as a race.
    if (!dropArmed_) {
      dropArmed_ = true;
      qAddPostRoutine(dropCourier);
    }
    static_cast<PostedCall*>(event)->run();
    return true;
  }

 private:
  bool dropArmed_ = false;
};

// One courier per application object: it goes with it, and with it the calls still queued, as
// calls posted to the application object itself would. Made by whichever thread posts first, then
// handed to the application's thread, where its events are delivered and it arms its own end.
std::mutex courierLock;
QObject* current = nullptr;

void dropCourier() {
  QObject* gone = nullptr;
  {
    const std::lock_guard lock(courierLock);
    gone = std::exchange(current, nullptr);
  }
  delete gone;
}

// Qt's own queues, the pool's and the thread's events, are written here and read by other threads
// under Qt's locks, which ThreadSanitizer cannot see; these calls keep a frame of ours around each,
// which its suppressions name.
[[gnu::noinline]] void startOn(QThreadPool& pool, QRunnable* runnable) { pool.start(runnable); }
[[gnu::noinline]] void postEvent(QObject* receiver, QEvent* event) {
  QCoreApplication::postEvent(receiver, event);
}

}  // namespace

PostedCall::PostedCall() : QEvent(postedCallType) {}

void PoolRunnable::begin() {
  take(this);
  settlePoolThread(pool);
}

void enqueue(QThreadPool* pool, PoolRunnable* runnable) {
  runnable->pool = pool;
  give(runnable);
  startOn(pool ? *pool : *QThreadPool::globalInstance(), runnable);
}

void post(PostedCall* call) {
  const std::lock_guard lock(courierLock);
  if (!current) {
    current = new Courier;
    if (const QCoreApplication* app = QCoreApplication::instance()) current->moveToThread(app->thread());
  }
  give(call);
  postEvent(current, call);
}

}  // namespace zoetra::handoff
