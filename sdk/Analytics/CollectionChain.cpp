// The collection chain's worker thread.
#include "Analytics/CollectionChain.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace beaconry {

// Shared between the chain and its thread, so a chain released from inside its own work (the last
// owner let go on the worker) leaves the thread a valid queue to finish.
struct CollectionChain::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool closing = false;
  std::thread thread;

  static void run(const std::shared_ptr<Worker>& self) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(self->mutex);
        self->wake.wait(lock, [&] { return self->closing || !self->jobs.empty(); });
        if (self->jobs.empty()) return;
        job = std::move(self->jobs.front());
        self->jobs.pop_front();
      }
      job();
    }
  }
};

CollectionChain::CollectionChain(std::shared_ptr<TelemetryClient> client,
                                 std::shared_ptr<MainExecutor> executor, Hooks hooks)
    : client_(std::move(client)), executor_(std::move(executor)), hooks_(std::move(hooks)) {
  if (!client_) return;
  worker_ = std::make_shared<Worker>();
  worker_->thread = std::thread([worker = worker_] { Worker::run(worker); });
}

CollectionChain::~CollectionChain() {
  if (!worker_) return;
  {
    const std::lock_guard lock(worker_->mutex);
    worker_->closing = true;
  }
  worker_->wake.notify_one();
  // The worker finishes what is queued either way; it cannot join itself.
  if (worker_->thread.get_id() == std::this_thread::get_id()) {
    worker_->thread.detach();
  } else {
    worker_->thread.join();
  }
}

void CollectionChain::push(std::function<void()> job) {
  {
    const std::lock_guard lock(worker_->mutex);
    worker_->jobs.push_back(std::move(job));
  }
  worker_->wake.notify_one();
}

void CollectionChain::chain(Operation operation) {
  if (!client_) return;
  push([operation = std::move(operation), client = client_, executor = executor_, failed = hooks_.failed] {
    try {
      operation(*client);
    } catch (...) {
      if (failed && executor) executor->post(failed);
    }
  });
  if (hooks_.chained) hooks_.chained();
}

std::future<void> CollectionChain::barrier() {
  if (!client_) {
    std::promise<void> done;
    done.set_value();
    return done.get_future();
  }
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  push([done] { done->set_value(); });
  return result;
}

}  // namespace beaconry
