// The worker pool behind a TaskRunner.
#include "quant/task_runner.h"

#include "base/worker_pool.h"

namespace zt::quant {

TaskRunner poolRunner() {
  TaskRunner runner;
  if (base::WorkerPool::get() == nullptr) return runner;
  runner.workers = base::poolThreads();
  runner.run = [](void*, size_t count, TaskRunner::Body body, void* arg) {
    base::runTasks(count, body, arg);
  };
  return runner;
}

}  // namespace zt::quant
