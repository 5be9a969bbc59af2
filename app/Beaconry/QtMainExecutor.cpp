// Running the SDK's main-thread work on the application's event loop.
#include "Beaconry/QtMainExecutor.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>

namespace zoetra {

struct QtMainExecutor::Timer {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> work;

  ~Timer() {
    notifier.reset();
    if (fd >= 0) ::close(fd);
  }
};

QtMainExecutor::QtMainExecutor() : context_(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

beaconry::MainExecutor::TimerId QtMainExecutor::postAfter(std::chrono::nanoseconds delay,
                                                          std::function<void()> work) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    unarmed_.insert(id);
  }
  // The notifier must belong to the executor's thread.
  post([this, id, delay, work = std::move(work)]() mutable { arm(id, delay, std::move(work)); });
  return id;
}

void QtMainExecutor::arm(TimerId id, std::chrono::nanoseconds delay, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (unarmed_.erase(id) == 0) return;  // cancelled before it was armed
  }
  auto timer = std::make_unique<Timer>();
  timer->work = std::move(work);
  timer->fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer->fd < 0) timer->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer->fd < 0) {
    // Without a timer the work would never run; running it late beats losing it.
    post(std::move(timer->work));
    return;
  }
  // A zero it_value disarms a timerfd, so the shortest wait is one nanosecond.
  const auto count = std::max<std::int64_t>(delay.count(), 1);
  itimerspec due{};
  due.it_value.tv_sec = static_cast<time_t>(count / 1'000'000'000);
  due.it_value.tv_nsec = static_cast<long>(count % 1'000'000'000);
  ::timerfd_settime(timer->fd, 0, &due, nullptr);
  timer->notifier = std::make_unique<QSocketNotifier>(timer->fd, QSocketNotifier::Read);
  QObject::connect(timer->notifier.get(), &QSocketNotifier::activated, context_.get(),
                   [this, id] { fire(id); });
  timers_.emplace(id, std::move(timer));
}

void QtMainExecutor::fire(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  std::unique_ptr<Timer> timer = std::move(found->second);
  timers_.erase(found);
  std::function<void()> work = std::move(timer->work);
  // The notifier is still inside its signal: it is destroyed on a later turn, switched off before its
  // descriptor closes.
  timer->notifier->setEnabled(false);
  timer->notifier.release()->deleteLater();
  work();
}

void QtMainExecutor::cancel(TimerId id) {
  {
    std::lock_guard lock(mutex_);
    if (unarmed_.erase(id) > 0) return;
  }
  if (isCurrent()) {
    timers_.erase(id);
  } else {
    post([this, id] { timers_.erase(id); });
  }
}

bool QtMainExecutor::isCurrent() const { return QThread::currentThread() == context_->thread(); }

QtMainExecutor& QtMainExecutor::main() {
  static QtMainExecutor executor;
  return executor;
}

}  // namespace zoetra
