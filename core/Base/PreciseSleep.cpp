// sleepUntil: a precise single-shot timer, armed again for what is left should it wake early.
#include "Base/PreciseSleep.h"

#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace zoetra {

std::chrono::milliseconds wholeMillisecondsUntil(const QDeadlineTimer& deadline) {
  // A deadline that never comes tells -1 as its time left: armed for nothing, the timer would fire
  // at once, again and again, and keep the thread busy for as long as the wait lasts.
  if (deadline.isForever()) return std::chrono::milliseconds(std::numeric_limits<int>::max());
  const qint64 left = deadline.remainingTimeNSecs();
  if (left <= 0) return std::chrono::milliseconds(0);
  // A timer holds an int of milliseconds; a longer wait is armed again when this part is over.
  return std::chrono::milliseconds(
      std::min<qint64>((left + 999'999) / 1'000'000, std::numeric_limits<int>::max()));
}

QCoro::Task<> sleepUntil(QDeadlineTimer deadline) {
  while (!deadline.hasExpired()) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(wholeMillisecondsUntil(deadline));
    co_await timer;
  }
}

QCoro::Task<> sleepPrecisely(std::chrono::nanoseconds wait) {
  return sleepUntil(QDeadlineTimer(wait, Qt::PreciseTimer));
}

namespace {

void runAt(QDeadlineTimer deadline, QPointer<QObject> context, std::function<void()> then) {
  if (!context) return;
  QTimer::singleShot(wholeMillisecondsUntil(deadline), Qt::PreciseTimer, context,
                     [deadline, context, then = std::move(then)]() mutable {
                       if (deadline.hasExpired()) {
                         then();
                       } else {
                         runAt(deadline, context, std::move(then));
                       }
                     });
}

}  // namespace

void runAfterPrecisely(std::chrono::nanoseconds wait, QObject* context, std::function<void()> then) {
  runAt(QDeadlineTimer(wait, Qt::PreciseTimer), context, std::move(then));
}

}  // namespace zoetra
