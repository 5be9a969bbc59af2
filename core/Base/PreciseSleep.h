// sleepPrecisely and sleepUntil: waits on the event loop that never end before their length has passed.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QObject>
#include <chrono>
#include <functional>

namespace zoetra {

// Resumes on the calling thread's event loop once `deadline` has passed on the monotonic clock (the
// clock of QElapsedTimer and std::chrono::steady_clock), never sooner. Qt's default coarse timers may
// fire up to 5 % early and QCoro::sleepFor truncates to whole milliseconds; a wait that a person
// watches or a measurement reports cannot be shorter than it says.
QCoro::Task<> sleepUntil(QDeadlineTimer deadline);
// The same for a wait of `wait` from now.
QCoro::Task<> sleepPrecisely(std::chrono::nanoseconds wait);
// Runs `then` on `context`'s thread once `wait` from now has passed on the monotonic clock, never
// sooner; never when `context` is gone by then.
void runAfterPrecisely(std::chrono::nanoseconds wait, QObject* context, std::function<void()> then);

// The whole milliseconds a precise timer started now waits so that it fires at or after `deadline`:
// the time left rounded up, 0 once it has passed, and at most what a timer holds (also for a
// deadline that never comes).
std::chrono::milliseconds wholeMillisecondsUntil(const QDeadlineTimer& deadline);

}  // namespace zoetra
