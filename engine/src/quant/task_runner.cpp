// The worker pool behind a TaskRunner.
#include "quant/task_runner.h"

#include "core/worker_pool.h"

namespace zt::quant {

TaskRunner poolRunner() {
  TaskRunner runner;
  if (core::WorkerPool::get() == nullptr) return runner;
  runner.workers = core::poolThreads();
  runner.run = [](void*, size_t count, TaskRunner::Body body, void* arg) { core::runTasks(count, body, arg); };
  return runner;
}

}  // namespace zt::quant
