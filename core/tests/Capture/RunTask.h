// runTask: a recorder's operation run to its end in a nested event loop; its exception, if any. A
// task that never ends ends the test executable after 5 minutes.
#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <exception>

namespace zoetra::testing {

namespace detail {
// Parameters, not captures: the coroutine frame keeps them alive.
inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr* error, bool* done, QEventLoop* loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}
}  // namespace detail

inline std::exception_ptr runTask(QCoro::Task<> task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  auto settling = detail::settle(std::move(task), &error, &done, &loop);
  // Bounds only a hang, which ends the executable here, naming it: returning would leave the task
  // running against this frame.
  QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);
  if (!done) loop.exec();
  if (!done) qFatal("runTask: the task did not end within 5 minutes");
  return error;
}

}  // namespace zoetra::testing
