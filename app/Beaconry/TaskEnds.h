// Hands the end of an SDK task to a plain callback on the task's executor, so the application's side
// can start the facade's coroutines without being one.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "Analytics/MainExecutor.h"
#include "Host/Task.h"

namespace zoetra {

// A context that resumes on `executor` and has no owner: the callback itself decides what still
// matters when the task ends.
inline beaconry::TaskContext on(beaconry::MainExecutor& executor) {
  beaconry::TaskContext context;
  context.executor = &executor;
  return context;
}

// Hands the end of `task` to `done` on the executor of `context`, once.
// The context names the executor the coroutine resumes on.
inline beaconry::Task<> whenEnded(beaconry::TaskContext /*context*/, beaconry::Task<> task,
                                  std::function<void(std::exception_ptr)> done) {
  std::exception_ptr error;
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  // A task ended with its session has no error of its own; the caller still needs one it can read.
  if (error && task.abandoned())
    error = std::make_exception_ptr(std::runtime_error("the SDK session ended before the work did"));
  done(error);
}

// Hands the answer of `task` to `done` on the executor of `context`, once; `otherwise` stands in
// for the answer of a task that failed or ended with its session.
template <class T>
beaconry::Task<> whenAnswered(beaconry::TaskContext /*context*/, beaconry::Task<T> task,
                              std::function<void(T)> done, T otherwise) {
  T answer = std::move(otherwise);
  try {
    answer = co_await task;
  } catch (...) {
    // The fallback answer already says what the caller can do with a failure.
  }
  done(std::move(answer));
}

}  // namespace zoetra
