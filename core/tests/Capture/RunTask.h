// runTask: a recorder's operation run to its end in a nested event loop; its exception, if any.
#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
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
  if (!done) loop.exec();
  return error;
}

}  // namespace zoetra::testing
