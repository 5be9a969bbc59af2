// awaitTask: runs a coroutine to its end in a nested event loop and hands back its value or its
// exception (QCoro::waitFor never returns when the task throws). A task that never ends ends the
// test executable after 5 minutes.
#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <exception>
#include <optional>

namespace zoetra::testing {

namespace detail {

// Parameters, not lambda captures: a coroutine's frame keeps copies of its parameters alive.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done,
                     QEventLoop* loop) {
  try {
    *result = co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto settling = detail::settle(std::move(task), &result, &error, &done, &loop);
  // Bounds only a hang, which ends the executable here, naming it: returning would leave the task
  // running against this frame.
  QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);
  if (!done) loop.exec();
  if (!done) qFatal("awaitTask: the task did not end within 5 minutes");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

}  // namespace zoetra::testing
